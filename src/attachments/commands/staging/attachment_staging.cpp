#include "attachments/attachment_error_codes.hpp"
#include "attachments/commands/staging/attachment_staging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "attachments/commands/staging/media_type.hpp"
#include "attachments/commands/staging/private_copy.hpp"
#include "attachments/commands/staging/text_decoding.hpp"
#include "execution/documents/document_extractor.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/unicode_text.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::attachments::staging {
namespace {

namespace fs = std::filesystem;
using contracts::AttachmentKind;
using contracts::AttachmentProductError;
using contracts::PersistedAttachment;
using contracts::TextExtractionState;
using execution::documents::DocumentExtractionError;
using Refusal = std::unexpected<AttachmentProductError>;

Refusal refuse(std::string_view code, bool retryable, std::string_view diagnostic) {
  return std::unexpected(AttachmentProductError::make(code, retryable, std::string(diagnostic)));
}

Refusal source_changed() {
  return refuse(contracts::kAttachmentSourceChanged, true,
                "the selected file changed while it was being read");
}

// Reads from `fd` to its end, stopping after `limit` bytes.
std::optional<std::string> read_bounded(int fd, std::uint64_t reserve, std::uint64_t limit) {
  std::string bytes;
  bytes.reserve(reserve);
  char buffer[65536];
  while (bytes.size() < limit) {
    const std::size_t wanted = std::min<std::uint64_t>(sizeof buffer, limit - bytes.size());
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Compares whole modification times, seconds included: a same-size rewrite within other seconds
// but the same nanosecond field must not pass as unchanged.
bool same_file(const struct stat& before, const struct stat& after) {
  return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
         before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

std::string path_text(const fs::path& path) { return foundation::to_utf8_lossy(path.native()); }

// The text, kind and document of the file: documents through the extractor, other files decoded.
std::expected<void, AttachmentProductError> take_content(const fs::path& canonical,
                                                         std::string_view bytes,
                                                         PersistedAttachment& out) {
  if (!execution::documents::is_supported_document_path(canonical.native())) {
    ExtractedContext context = extracted_context(out.record.media_type, bytes);
    out.extracted_text = std::move(context.text);
    out.record.kind = context.kind;
    out.record.text_extraction = context.extraction;
    return {};
  }
  auto document = execution::documents::DocumentExtractor::extract_bytes(canonical.native(), bytes);
  if (!document) return std::unexpected(document_error(document.error()));
  out.record.kind = AttachmentKind::text;
  out.record.text_extraction = document->markdown.size() >= kMaxAttachmentTextBytes
                                   ? TextExtractionState::truncated
                                   : TextExtractionState::complete;
  out.extracted_text = std::move(document->markdown);
  out.record.document = document->metadata.summary;
  out.document_metadata = std::move(document->metadata);
  return {};
}

}  // namespace

std::string source_identity_digest(std::string_view canonical_path_text,
                                   const struct stat& status) {
  std::string input(canonical_path_text);
  for (const std::uint64_t number :
       {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::uint64_t>(status.st_size),
        static_cast<std::uint64_t>(status.st_mtim.tv_nsec)}) {
    input.push_back('\0');
    input += std::to_string(number);
  }
  return foundation::sha256_hex(input);
}

AttachmentProductError document_error(const DocumentExtractionError& error) {
  using Kind = DocumentExtractionError::Kind;
  std::string_view code = contracts::kAttachmentDocumentParseFailed;
  if (error.kind == Kind::unsupported_format) code = contracts::kAttachmentDocumentUnsupported;
  if (error.kind == Kind::unsupported_active_content) code = contracts::kAttachmentDocumentActiveContent;
  return AttachmentProductError::make(code, false, error.message());
}

std::expected<StagedAttachment, AttachmentProductError> stage_selected_file(
    const fs::path& private_root, std::string_view session_id, std::string_view operation_id,
    std::uint64_t position, const fs::path& chosen_path) {
  std::error_code resolve_error;
  const fs::path canonical = fs::canonical(chosen_path, resolve_error);
  if (resolve_error) {
    return refuse(contracts::kAttachmentSourceUnavailable, true, "the selected file could not be resolved");
  }
  // Non-blocking, so that opening a pipe nobody writes to does not wait; only a regular file is
  // read after the status says what it is.
  foundation::UniqueFd file(::open(canonical.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    return refuse(contracts::kAttachmentSourceUnavailable, true, "the selected file could not be opened");
  }
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) {
    return refuse(contracts::kAttachmentSourceUnavailable, true,
                  "the selected file metadata could not be read");
  }
  if (!S_ISREG(before.st_mode)) {
    return refuse(contracts::kAttachmentNotFile, false, "the native picker selection is not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(before.st_size);
  if (size == 0 || size > kMaxAttachmentBytes) {
    return refuse(contracts::kAttachmentSizeUnsupported, false,
                  "the selected file is empty or exceeds the per-file limit");
  }
  std::optional<std::string> bytes = read_bounded(file.get(), size, kMaxAttachmentBytes + 1);
  if (!bytes) {
    return refuse(contracts::kAttachmentReadFailed, true, "the selected file could not be read completely");
  }
  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return source_changed();
  if (bytes->size() != size || !same_file(before, after)) return source_changed();
  file.reset();

  const std::string name_text = path_text(canonical.filename());
  const std::string_view display_name = foundation::trim_white_space(name_text);
  if (display_name.empty()) {
    return refuse(contracts::kAttachmentNameInvalid, false, "the selected file has no usable display name");
  }
  if (foundation::count_scalar_values(display_name) > kMaxDisplayNameCharacters ||
      foundation::has_control_character(display_name)) {
    return refuse(contracts::kAttachmentNameInvalid, false, "the selected file name is not supported");
  }

  PersistedAttachment out;
  auto& record = out.record;
  record.content_digest = foundation::sha256_hex(*bytes);
  out.source_canonical_path = path_text(canonical);
  out.source_identity_digest = source_identity_digest(out.source_canonical_path, before);
  std::string identity_input(session_id);
  for (const std::string& part : {std::string(operation_id), std::to_string(position),
                                  out.source_identity_digest, record.content_digest}) {
    identity_input.push_back('\0');
    identity_input += part;
  }
  record.attachment_id = "attachment_" + foundation::sha256_hex(identity_input).substr(0, 32);
  record.session_id = std::string(session_id);
  record.display_name = std::string(display_name);
  record.byte_length = size;
  record.media_type = detect_media_type(canonical, *bytes);
  if (auto taken = take_content(canonical, *bytes, out); !taken) {
    return std::unexpected(std::move(taken.error()));
  }

  if (auto made = create_private_directory(private_root); !made) {
    return std::unexpected(std::move(made.error()));
  }
  const fs::path target = private_root / (record.attachment_id + ".blob");
  if (auto written = write_private_atomic(target, *bytes); !written) {
    return std::unexpected(std::move(written.error()));
  }
  // A copy that cannot be read back is no use to anyone: it goes as well as a mismatched one.
  auto copied = foundation::sha256_file_hex(target);
  if (!copied || *copied != record.content_digest) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return refuse(contracts::kAttachmentStagingFailed, true,
                  copied ? "the private attachment copy did not match the selected file"
                         : "the private attachment copy could not be verified");
  }

  if (out.extracted_text) out.extracted_text_digest = foundation::sha256_hex(*out.extracted_text);
  record.created_at_ms = foundation::unix_time_ms_i64();
  out.private_path = path_text(target);
  return StagedAttachment{std::move(out), target};
}

}  // namespace vask::attachments::staging
