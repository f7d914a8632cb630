#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view artifact_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS artifacts (
  artifact_id TEXT PRIMARY KEY CHECK (artifact_id GLOB 'artifact_*'),
  project_id TEXT REFERENCES projects(project_id) ON DELETE SET NULL,
  session_id TEXT REFERENCES chat_sessions(session_id) ON DELETE SET NULL,
  kind TEXT NOT NULL,
  display_name TEXT NOT NULL,
  canonical_path TEXT NOT NULL,
  byte_length INTEGER NOT NULL CHECK (byte_length >= 0),
  sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
  verification_state TEXT NOT NULL CHECK (verification_state IN ('verified', 'missing', 'changed')),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  verified_at_ms INTEGER NOT NULL CHECK (verified_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS recoverable_artifact_deletions (
  artifact_id TEXT PRIMARY KEY REFERENCES artifacts(artifact_id) ON DELETE CASCADE,
  staged_operation_id TEXT NOT NULL,
  deleted_at_ms INTEGER NOT NULL,
  purge_after_ms INTEGER NOT NULL CHECK (purge_after_ms >= deleted_at_ms)
);
CREATE TABLE IF NOT EXISTS chat_artifacts (
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  artifact_id TEXT NOT NULL REFERENCES artifacts(artifact_id) ON DELETE CASCADE,
  linked_at_ms INTEGER NOT NULL CHECK (linked_at_ms >= 0),
  PRIMARY KEY (session_id, artifact_id)
);
CREATE TRIGGER IF NOT EXISTS chat_artifacts_after_insert
AFTER INSERT ON artifacts FOR EACH ROW WHEN NEW.session_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO chat_artifacts(session_id, artifact_id, linked_at_ms)
  VALUES (NEW.session_id, NEW.artifact_id, NEW.created_at_ms);
END;
CREATE TRIGGER IF NOT EXISTS chat_artifacts_after_session_update
AFTER UPDATE OF session_id ON artifacts FOR EACH ROW WHEN NEW.session_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO chat_artifacts(session_id, artifact_id, linked_at_ms)
  VALUES (NEW.session_id, NEW.artifact_id, NEW.verified_at_ms);
END;
CREATE TABLE IF NOT EXISTS project_artifacts (
  project_id TEXT NOT NULL REFERENCES projects(project_id) ON DELETE CASCADE,
  artifact_id TEXT NOT NULL UNIQUE REFERENCES artifacts(artifact_id) ON DELETE CASCADE,
  linked_at_ms INTEGER NOT NULL CHECK (linked_at_ms >= 0),
  PRIMARY KEY (project_id, artifact_id)
);
CREATE TRIGGER IF NOT EXISTS project_artifacts_after_insert
AFTER INSERT ON artifacts FOR EACH ROW WHEN NEW.project_id IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO project_artifacts(project_id, artifact_id, linked_at_ms)
  VALUES (NEW.project_id, NEW.artifact_id, NEW.created_at_ms);
END;
CREATE TRIGGER IF NOT EXISTS project_artifacts_after_project_update
AFTER UPDATE OF project_id ON artifacts FOR EACH ROW
BEGIN
  DELETE FROM project_artifacts WHERE artifact_id = NEW.artifact_id;
  INSERT OR REPLACE INTO project_artifacts(project_id, artifact_id, linked_at_ms)
  SELECT NEW.project_id, NEW.artifact_id, NEW.verified_at_ms WHERE NEW.project_id IS NOT NULL;
END;
CREATE TABLE IF NOT EXISTS artifact_inspections (
  artifact_id TEXT PRIMARY KEY REFERENCES artifacts(artifact_id) ON DELETE CASCADE,
  artifact_key TEXT NOT NULL UNIQUE CHECK (length(artifact_key) = 64),
  operation_id TEXT NOT NULL UNIQUE,
  effect_digest TEXT NOT NULL UNIQUE CHECK (length(effect_digest) = 64),
  selection_digest TEXT NOT NULL CHECK (length(selection_digest) = 64),
  page_count INTEGER CHECK (page_count IS NULL OR page_count > 0),
  sheet_count INTEGER CHECK (sheet_count IS NULL OR sheet_count > 0),
  slide_count INTEGER CHECK (slide_count IS NULL OR slide_count > 0),
  formula_count INTEGER NOT NULL CHECK (formula_count >= 0),
  preview_key TEXT NOT NULL UNIQUE CHECK (length(preview_key) = 64),
  preview_sha256 TEXT NOT NULL CHECK (length(preview_sha256) = 64),
  preview_byte_length INTEGER NOT NULL CHECK (preview_byte_length > 0),
  preview_width INTEGER NOT NULL CHECK (preview_width > 0),
  preview_height INTEGER NOT NULL CHECK (preview_height > 0),
  renderer_id TEXT NOT NULL,
  renderer_sha256 TEXT NOT NULL CHECK (length(renderer_sha256) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
