// The text of a file that is not a document: UTF-8 (with or without a byte-order mark) or UTF-16
// with its byte-order mark, holding no control character but tab, line feed and carriage return.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "attachments/attachment_records.hpp"

namespace vask::attachments::staging {

// Text kept from one file, at most this many bytes of UTF-8.
inline constexpr std::size_t kMaxAttachmentTextBytes = 262144;

// The text of `bytes` as UTF-8 without its byte-order mark (possibly empty), or nothing when the
// bytes are not text. FF FE starts little-endian and FE FF big-endian UTF-16 (a last odd byte is
// ignored; an unpaired surrogate is not text); EF BB BF is skipped before UTF-8.
std::optional<std::string> decode_text(std::string_view bytes);

struct ExtractedContext {
  std::optional<std::string> text;  // present exactly when `kind` is text
  contracts::AttachmentKind kind = contracts::AttachmentKind::file;
  contracts::TextExtractionState extraction = contracts::TextExtractionState::not_text;
};

// What a file that is not a document offers: no text for an image or for bytes that are not text;
// otherwise the text, cut on a character boundary to kMaxAttachmentTextBytes ("truncated").
ExtractedContext extracted_context(std::string_view media_type, std::string_view bytes);

}  // namespace vask::attachments::staging
