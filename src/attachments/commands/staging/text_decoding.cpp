#include "attachments/commands/staging/text_decoding.hpp"

#include <cstdint>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::attachments::staging {
namespace {

using contracts::AttachmentKind;
using contracts::TextExtractionState;

// UTF-16 code units in pairs of bytes to UTF-8; nothing on an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit_at = [&](std::size_t i) -> std::uint16_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? static_cast<std::uint16_t>(first | (second << 8))
                         : static_cast<std::uint16_t>((first << 8) | second);
  };
  const std::size_t end = bytes.size() - bytes.size() % 2;
  for (std::size_t i = 0; i < end; i += 2) {
    const std::uint16_t unit = unit_at(i);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit < 0xD800 || unit > 0xDBFF) {
      foundation::append_utf8(out, unit);
      continue;
    }
    if (i + 2 >= end) return std::nullopt;
    const std::uint16_t low = unit_at(i + 2);
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    foundation::append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
    i += 2;
  }
  return out;
}

// Whether valid UTF-8 `text` holds U+0000..U+001F or U+007F..U+009F other than tab, line feed
// and carriage return. U+0080..U+009F are the two bytes C2 80..C2 9F.
bool has_disallowed_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t' || byte == '\n' || byte == '\r') continue;
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> decode_text(std::string_view bytes) {
  std::optional<std::string> text;
  if (bytes.starts_with("\xFF\xFE")) {
    text = utf16_to_utf8(bytes.substr(2), true);
  } else if (bytes.starts_with("\xFE\xFF")) {
    text = utf16_to_utf8(bytes.substr(2), false);
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (foundation::is_valid_utf8(bytes)) text = std::string(bytes);
  }
  if (!text || has_disallowed_control(*text)) return std::nullopt;
  return text;
}

ExtractedContext extracted_context(std::string_view media_type, std::string_view bytes) {
  if (media_type.starts_with("image/")) return {std::nullopt, AttachmentKind::image, TextExtractionState::not_text};
  std::optional<std::string> text = decode_text(bytes);
  if (!text) return {};
  if (text->size() <= kMaxAttachmentTextBytes) {
    return {std::move(text), AttachmentKind::text, TextExtractionState::complete};
  }
  return {std::string(foundation::cut_to_byte_limit(*text, kMaxAttachmentTextBytes)),
          AttachmentKind::text, TextExtractionState::truncated};
}

}  // namespace vask::attachments::staging
