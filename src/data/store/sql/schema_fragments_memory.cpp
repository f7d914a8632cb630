#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view memory_table() {
  return R"sql(

CREATE TABLE IF NOT EXISTS internal_memory_records (
  record_id TEXT PRIMARY KEY CHECK (record_id GLOB 'memory_*'),
  scope TEXT NOT NULL CHECK (scope IN ('global','project')),
  project_id TEXT REFERENCES projects(project_id) ON DELETE CASCADE,
  content TEXT NOT NULL CHECK (length(trim(content)) BETWEEN 1 AND 16000),
  content_digest TEXT NOT NULL CHECK (length(content_digest) = 64),
  source_session_id TEXT NOT NULL CHECK (length(trim(source_session_id)) BETWEEN 1 AND 160),
  source_turn_id TEXT NOT NULL CHECK (source_turn_id GLOB 'turn_*'),
  source_goal_id TEXT NOT NULL CHECK (length(trim(source_goal_id)) BETWEEN 1 AND 80),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  forgotten_at_ms INTEGER,
  forgotten_source_turn_id TEXT,
  forgotten_source_goal_id TEXT,
  forgotten_idempotency_key TEXT,
  CHECK ((scope = 'global' AND project_id IS NULL) OR (scope = 'project' AND project_id IS NOT NULL)),
  CHECK ((forgotten_at_ms IS NULL AND forgotten_source_turn_id IS NULL AND forgotten_source_goal_id IS NULL AND forgotten_idempotency_key IS NULL) OR (forgotten_at_ms IS NOT NULL AND forgotten_source_turn_id IS NOT NULL AND forgotten_source_goal_id IS NOT NULL AND forgotten_idempotency_key IS NOT NULL))
);
CREATE INDEX IF NOT EXISTS idx_internal_memory_active_scope ON internal_memory_records(forgotten_at_ms, scope, project_id, created_at_ms DESC, record_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_internal_memory_active_content ON internal_memory_records(scope, IFNULL(project_id, ''), content_digest) WHERE forgotten_at_ms IS NULL;)sql";
}

}  // namespace vask::data::store::schema_fragments
