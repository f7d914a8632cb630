#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view chat_attachment_table() {
  return R"sql(
CREATE TABLE IF NOT EXISTS chat_attachments (
  attachment_id TEXT PRIMARY KEY CHECK (attachment_id GLOB 'attachment_*'),
  picker_operation_id TEXT NOT NULL,
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  turn_id TEXT,
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 1024),
  source_canonical_path TEXT NOT NULL,
  source_identity_digest TEXT NOT NULL CHECK (length(source_identity_digest) = 64),
  private_path TEXT NOT NULL,
  media_type TEXT NOT NULL CHECK (length(trim(media_type)) BETWEEN 1 AND 128),
  kind TEXT NOT NULL CHECK (kind IN ('text', 'image', 'file')),
  byte_length INTEGER NOT NULL CHECK (byte_length BETWEEN 1 AND 8388608),
  content_digest TEXT NOT NULL CHECK (length(content_digest) = 64),
  extracted_text TEXT,
  extracted_text_digest TEXT CHECK ((extracted_text IS NULL AND extracted_text_digest IS NULL) OR (extracted_text IS NOT NULL AND length(extracted_text_digest) = 64)),
  document_metadata_json TEXT CHECK (document_metadata_json IS NULL OR json_valid(document_metadata_json)),
  text_extraction TEXT NOT NULL CHECK (text_extraction IN ('complete', 'truncated', 'not_text')),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  bound_at_ms INTEGER,
  UNIQUE (picker_operation_id, source_identity_digest, content_digest)
);)sql";
}

std::string_view pending_attachment_deletion_table() {
  return R"sql(
-- Paths queued only by committed chat deletion, retained until cache unlink succeeds.
CREATE TABLE IF NOT EXISTS pending_chat_attachment_deletions (
  attachment_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  private_path TEXT NOT NULL
);)sql";
}

}  // namespace vask::data::store::schema_fragments
