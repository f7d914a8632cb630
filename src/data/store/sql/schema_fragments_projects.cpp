#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view project_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS projects (
  project_id TEXT PRIMARY KEY CHECK (project_id GLOB 'project_*'),
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 1 AND 120),
  description TEXT NOT NULL DEFAULT '' CHECK (length(description) <= 4000),
  data_policy TEXT NOT NULL DEFAULT 'local_only' CHECK (data_policy IN ('local_only', 'cloud_permitted')),
  instructions TEXT NOT NULL DEFAULT '' CHECK (length(instructions) <= 32000),
  archived_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS project_documents (
  document_id TEXT PRIMARY KEY CHECK (document_id GLOB 'project_document_*'),
  project_id TEXT NOT NULL REFERENCES projects(project_id) ON DELETE CASCADE,
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 240),
  private_path TEXT NOT NULL UNIQUE,
  media_type TEXT NOT NULL CHECK (length(trim(media_type)) BETWEEN 1 AND 128),
  format TEXT NOT NULL CHECK (format IN ('pdf', 'xlsx', 'xls', 'docx', 'csv', 'markdown', 'text')),
  byte_length INTEGER NOT NULL CHECK (byte_length BETWEEN 1 AND 8388608),
  sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
  extraction_status TEXT NOT NULL CHECK (extraction_status IN ('complete', 'indexed')),
  extracted_markdown TEXT NOT NULL CHECK (length(extracted_markdown) BETWEEN 1 AND 262144),
  metadata_json TEXT NOT NULL CHECK (json_valid(metadata_json)),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms),
  UNIQUE (project_id, sha256)
);
CREATE TABLE IF NOT EXISTS project_document_chunks (
  chunk_id TEXT PRIMARY KEY CHECK (chunk_id GLOB 'project_chunk_*'),
  project_id TEXT NOT NULL REFERENCES projects(project_id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES project_documents(document_id) ON DELETE CASCADE,
  chunk_ordinal INTEGER NOT NULL CHECK (chunk_ordinal >= 0),
  page_number INTEGER NOT NULL CHECK (page_number > 0),
  heading TEXT NOT NULL CHECK (length(heading) BETWEEN 1 AND 500),
  content TEXT NOT NULL CHECK (length(content) BETWEEN 1 AND 4096),
  content_sha256 TEXT NOT NULL CHECK (length(content_sha256) = 64),
  lexical_terms_json TEXT NOT NULL CHECK (json_valid(lexical_terms_json)),
  semantic_terms_json TEXT NOT NULL CHECK (json_valid(semantic_terms_json)),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  UNIQUE (document_id, chunk_ordinal)
);
CREATE TABLE IF NOT EXISTS project_scratchpads (
  project_id TEXT PRIMARY KEY REFERENCES projects(project_id) ON DELETE CASCADE,
  markdown TEXT NOT NULL DEFAULT '' CHECK (length(markdown) <= 262144),
  revision INTEGER NOT NULL DEFAULT 0 CHECK (revision >= 0),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);)sql";
}

// The search index of the chunks: their terms for FTS5 (token characters as the terms have
// them), a trigram index of their normalised content for the phrase bonus, and per chunk what
// ranking reads besides term counts (its ids, term total and semantic square sum), in rows small
// enough that a search over every chunk never reads the chunk rows themselves. Rows are keyed by the chunk's rowid and written by the store's chunk
// upsert; a deleted chunk, also through a cascade, takes its rows along.
std::string_view project_chunk_index_tables() {
  return R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS project_document_chunk_terms USING fts5(lexical, semantic, content='', contentless_delete=1, tokenize="ascii tokenchars '$%._'");
CREATE VIRTUAL TABLE IF NOT EXISTS project_document_chunk_phrases USING fts5(normalized, content='', contentless_delete=1, tokenize='trigram case_sensitive 1');
CREATE TABLE IF NOT EXISTS project_document_chunk_figures (
  chunk_rowid INTEGER PRIMARY KEY,
  project_id TEXT NOT NULL,
  document_id TEXT NOT NULL,
  chunk_id TEXT NOT NULL,
  content_sha256 TEXT NOT NULL,
  lexical_term_count INTEGER NOT NULL CHECK (lexical_term_count >= 0),
  semantic_square_sum INTEGER NOT NULL CHECK (semantic_square_sum >= 0)
);
CREATE INDEX IF NOT EXISTS idx_project_document_chunk_figures_project ON project_document_chunk_figures(project_id);
CREATE TRIGGER IF NOT EXISTS project_document_chunks_after_delete AFTER DELETE ON project_document_chunks BEGIN
  DELETE FROM project_document_chunk_terms WHERE rowid=old.rowid;
  DELETE FROM project_document_chunk_phrases WHERE rowid=old.rowid;
  DELETE FROM project_document_chunk_figures WHERE chunk_rowid=old.rowid;
END;)sql";
}

std::string_view project_deletion_table() {
  return R"sql(
CREATE TABLE IF NOT EXISTS recoverable_project_deletions (
  project_id TEXT PRIMARY KEY REFERENCES projects(project_id) ON DELETE CASCADE,
  staged_operation_id TEXT NOT NULL UNIQUE,
  deleted_at_ms INTEGER NOT NULL CHECK (deleted_at_ms >= 0),
  purge_after_ms INTEGER NOT NULL CHECK (purge_after_ms > deleted_at_ms)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
