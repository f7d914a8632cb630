#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view store_version_table() {
  return R"sql(
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS zelk2_schema (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  schema_version INTEGER NOT NULL CHECK (schema_version = 1),
  source_baseline TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);)sql";
}

std::string_view first_table_indexes() {
  return R"sql(

CREATE INDEX IF NOT EXISTS idx_projects_updated ON projects(archived_at_ms, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_chat_sessions_updated ON chat_sessions(archived_at_ms, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_chat_sessions_project ON chat_sessions(project_id, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_chat_messages_session ON chat_messages(session_id, created_at_ms, message_id);
CREATE INDEX IF NOT EXISTS idx_chat_attachments_session ON chat_attachments(session_id, turn_id, created_at_ms, attachment_id);
CREATE INDEX IF NOT EXISTS idx_completed_turns_session ON completed_turns(session_id, committed_at_ms, turn_id);
CREATE INDEX IF NOT EXISTS idx_trusted_fact_sets_session ON trusted_fact_sets(session_id, created_at_ms DESC, fact_set_id);
CREATE INDEX IF NOT EXISTS idx_artifacts_project ON artifacts(project_id, verified_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_project_documents_project ON project_documents(project_id, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_project_document_chunks_project ON project_document_chunks(project_id, document_id, chunk_ordinal);
CREATE INDEX IF NOT EXISTS idx_project_artifacts_project ON project_artifacts(project_id, linked_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_artifacts_session ON artifacts(session_id, verified_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_chat_artifacts_session ON chat_artifacts(session_id, linked_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_workflows_project ON workflows(project_id, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_workflow_instances_state ON workflow_instances(state, updated_at_ms);
CREATE INDEX IF NOT EXISTS idx_workflow_instances_recent ON workflow_instances(updated_at_ms DESC, instance_id);
CREATE INDEX IF NOT EXISTS idx_workflow_step_runs_state ON workflow_step_runs(instance_id, state, ordinal);
CREATE INDEX IF NOT EXISTS idx_workflow_routines_due ON workflow_routines(active, next_run_at_ms);
CREATE INDEX IF NOT EXISTS idx_workflow_occurrences_routine ON workflow_routine_occurrences(routine_id, scheduled_for_ms);)sql";
}

std::string_view seed_rows() {
  return R"sql(

INSERT OR IGNORE INTO zelk2_schema (singleton, schema_version, source_baseline, created_at_ms)
VALUES (1, 1, 'vask-zelk1-v0.1.12-5e0a7c3b91d24f68a0c7e2b4d9f1386c72ab40e9', 0);
INSERT OR IGNORE INTO profile_settings (
  singleton, schema_version, locale_id, appearance, cloud_permitted, updated_at_ms
) VALUES (1, 1, 'en-US', 'cool', 0, 0);
INSERT OR IGNORE INTO profile_personalization (singleton, updated_at_ms)
VALUES (1, 0);
INSERT OR IGNORE INTO project_scratchpads(project_id,markdown,revision,created_at_ms,updated_at_ms)
SELECT project_id,'',0,created_at_ms,updated_at_ms FROM projects;
INSERT OR IGNORE INTO project_artifacts(project_id,artifact_id,linked_at_ms)
SELECT project_id,artifact_id,created_at_ms FROM artifacts WHERE project_id IS NOT NULL;
INSERT OR IGNORE INTO chat_artifacts(session_id,artifact_id,linked_at_ms)
SELECT session_id,artifact_id,created_at_ms FROM artifacts WHERE session_id IS NOT NULL;)sql";
}

}  // namespace vask::data::store::schema_fragments
