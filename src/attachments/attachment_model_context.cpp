#include "attachments/attachment_model_context.hpp"

#include <string_view>

#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::attachments::contracts {
namespace {

constexpr std::string_view kOmissionNote =
    "\n[Document excerpt: remaining text omitted by context limit.]";
constexpr std::string_view kImageNote =
    "\nImage bytes are not represented in this text segment. Discuss visual content only when "
    "the native completion path supplies the matching SHA-256 as verified visual input.";
constexpr std::string_view kNotExtractedNote =
    "\nThe file content was not extracted. Do not claim to have read it.";

std::string header(const ChatAttachmentRecord& record) {
  return "Attachment\nName: " + record.display_name + "\nMedia type: " + record.media_type +
         "\nContent SHA-256: " + record.content_digest + "\n";
}

}  // namespace

std::optional<AttachmentModelContext> model_context(const PersistedAttachment& attachment,
                                                    std::size_t limit_bytes) {
  if (limit_bytes == 0) return std::nullopt;
  std::string body = header(attachment.record);
  const std::string_view text =
      attachment.extracted_text ? foundation::trim_white_space(*attachment.extracted_text)
                                : std::string_view();
  if (!text.empty()) {
    const std::size_t framing = body.size() + 2;
    const std::size_t available = limit_bytes > framing ? limit_bytes - framing : 0;
    body.push_back('\n');
    if (text.size() > available) {
      const std::size_t kept =
          available > kOmissionNote.size() ? available - kOmissionNote.size() : 0;
      body.append(foundation::cut_to_byte_limit(text, kept));
      body.append(kOmissionNote);
    } else {
      body.append(text);
    }
  } else if (attachment.record.kind == AttachmentKind::image) {
    body.append(kImageNote);
  } else {
    body.append(kNotExtractedNote);
  }
  std::string rendered(foundation::cut_to_byte_limit(body, limit_bytes));
  if (rendered.empty()) return std::nullopt;
  std::string digest = foundation::sha256_hex(rendered);
  return AttachmentModelContext{"attachment-" + attachment.record.attachment_id,
                                std::move(rendered), std::move(digest)};
}

}  // namespace vask::attachments::contracts
