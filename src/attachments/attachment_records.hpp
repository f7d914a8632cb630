// The records of a chat attachment: what the web interface sees of it (ChatAttachmentRecord, a
// JSON record) and what the store hands to the turn engine and the tools (PersistedAttachment,
// the same record plus the private copy, its source and its extracted text).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "execution/documents/document_metadata.hpp"
#include "foundation/record.hpp"

namespace vask::attachments::contracts {

enum class AttachmentKind { text, image, file };

constexpr auto enum_texts(AttachmentKind) {
  using enum AttachmentKind;
  return std::to_array<foundation::EnumText<AttachmentKind>>(
      {{text, "text"}, {image, "image"}, {file, "file"}});
}

// How far the text of a file was extracted.
enum class TextExtractionState { complete, truncated, not_text };

constexpr auto enum_texts(TextExtractionState) {
  using enum TextExtractionState;
  return std::to_array<foundation::EnumText<TextExtractionState>>(
      {{complete, "complete"}, {truncated, "truncated"}, {not_text, "not_text"}});
}

// Written with `turnId` null while the attachment is staged and `document` left out when the
// file was not extracted as a document.
struct ChatAttachmentRecord {
  std::string attachment_id;
  std::string session_id;
  std::optional<std::string> turn_id;
  std::string display_name;
  std::string media_type;
  AttachmentKind kind = AttachmentKind::file;
  std::uint64_t byte_length = 0;
  std::string content_digest;
  TextExtractionState text_extraction = TextExtractionState::not_text;
  std::optional<execution::documents::DocumentAttachmentSummary> document;
  std::int64_t created_at_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatAttachmentRecord;
    return closed_record("ChatAttachmentRecord", required(&T::attachment_id, "attachmentId"),
                         required(&T::session_id, "sessionId"), optional(&T::turn_id, "turnId"),
                         required(&T::display_name, "displayName"),
                         required(&T::media_type, "mediaType"), required(&T::kind, "kind"),
                         required(&T::byte_length, "byteLength"),
                         required(&T::content_digest, "contentDigest"),
                         required(&T::text_extraction, "textExtraction"),
                         optional(&T::document, "document").omit_when_absent(),
                         required(&T::created_at_ms, "createdAtMs"));
  }
};

// `document_metadata` is the whole extraction result whose summary is `record.document`; the store
// keeps it in one column and fills both from it.
struct PersistedAttachment {
  ChatAttachmentRecord record;
  std::optional<execution::documents::DocumentMetadata> document_metadata;
  std::string source_canonical_path;
  std::string source_identity_digest;
  std::string private_path;
  std::optional<std::string> extracted_text;
  std::optional<std::string> extracted_text_digest;
};

}  // namespace vask::attachments::contracts
