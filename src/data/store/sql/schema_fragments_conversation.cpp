#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view chat_session_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS chat_sessions (
  session_id TEXT PRIMARY KEY CHECK (session_id GLOB 'chat_*'),
  project_id TEXT REFERENCES projects(project_id) ON DELETE SET NULL,
  title_source TEXT NOT NULL CHECK (title_source IN ('user', 'untitled')),
  custom_name INTEGER NOT NULL DEFAULT 0 CHECK (custom_name IN (0, 1)),
  title TEXT NOT NULL CHECK ((title_source = 'untitled' AND title = '') OR (title_source = 'user' AND length(trim(title)) BETWEEN 1 AND 160)),
  provider_id TEXT,
  model_id TEXT,
  context_limit_tokens INTEGER CHECK (context_limit_tokens IS NULL OR context_limit_tokens BETWEEN 2048 AND 2000000),
  archived_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS recoverable_chat_deletions (
  session_id TEXT PRIMARY KEY REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  staged_operation_id TEXT NOT NULL UNIQUE,
  deleted_at_ms INTEGER NOT NULL CHECK (deleted_at_ms >= 0),
  purge_after_ms INTEGER NOT NULL CHECK (purge_after_ms > deleted_at_ms)
);)sql";
}

std::string_view chat_message_table() {
  return R"sql(
CREATE TABLE IF NOT EXISTS chat_messages (
  message_id TEXT PRIMARY KEY CHECK (message_id GLOB 'message_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  turn_id TEXT,
  role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system', 'tool')),
  content TEXT NOT NULL CHECK (length(content) BETWEEN 1 AND 1000000),
  provider_id TEXT,
  model_id TEXT,
  metadata_json TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(metadata_json)),
  content_digest TEXT NOT NULL CHECK (length(content_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);)sql";
}

std::string_view completed_turn_table() {
  return R"sql(
CREATE TABLE IF NOT EXISTS completed_turns (
  turn_id TEXT PRIMARY KEY CHECK (turn_id GLOB 'turn_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  request_digest TEXT NOT NULL CHECK (length(request_digest) = 64),
  result_json TEXT NOT NULL CHECK (json_valid(result_json)),
  result_digest TEXT NOT NULL CHECK (length(result_digest) = 64),
  committed_at_ms INTEGER NOT NULL CHECK (committed_at_ms >= 0)
);)sql";
}

std::string_view usage_and_routing_tables() {
  return R"sql(
CREATE TABLE IF NOT EXISTS model_usage_ledger (
  turn_id TEXT PRIMARY KEY CHECK (turn_id GLOB 'turn_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  execution_kind TEXT NOT NULL CHECK (execution_kind IN ('local', 'cloud')),
  provider_id TEXT,
  model_id TEXT NOT NULL CHECK (length(trim(model_id)) BETWEEN 1 AND 240),
  input_tokens INTEGER CHECK (input_tokens IS NULL OR input_tokens >= 0),
  output_tokens INTEGER CHECK (output_tokens IS NULL OR output_tokens >= 0),
  completed_at_ms INTEGER NOT NULL CHECK (completed_at_ms >= 0),
  CHECK ((input_tokens IS NULL AND output_tokens IS NULL) OR (input_tokens IS NOT NULL AND output_tokens IS NOT NULL))
);
CREATE INDEX IF NOT EXISTS model_usage_ledger_completed_idx ON model_usage_ledger(completed_at_ms, execution_kind);
CREATE TABLE IF NOT EXISTS accepted_turn_routing (
  turn_id TEXT PRIMARY KEY CHECK (turn_id GLOB 'turn_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  request_digest TEXT NOT NULL CHECK (length(request_digest) = 64),
  routed_json TEXT NOT NULL CHECK (json_valid(routed_json)),
  routed_digest TEXT NOT NULL CHECK (length(routed_digest) = 64),
  committed_at_ms INTEGER NOT NULL CHECK (committed_at_ms >= 0)
);)sql";
}

std::string_view activity_table() {
  return R"sql(

CREATE TABLE IF NOT EXISTS activity_records (
  activity_id TEXT PRIMARY KEY CHECK (activity_id GLOB 'activity_*'),
  turn_id TEXT NOT NULL UNIQUE CHECK (turn_id GLOB 'turn_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  state TEXT NOT NULL CHECK (state IN ('queued', 'routing', 'running', 'verifying', 'completed', 'failed', 'recovery_required')),
  receipt_count INTEGER NOT NULL DEFAULT 0 CHECK (receipt_count BETWEEN 0 AND 1024),
  evidence_digest TEXT CHECK (evidence_digest IS NULL OR length(evidence_digest) = 64),
  failure_category TEXT CHECK (failure_category IS NULL OR failure_category IN ('routing', 'local_model', 'cloud_service', 'native_execution', 'persistence', 'setup', 'unknown')),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms),
  CHECK ((state = 'completed' AND receipt_count > 0 AND evidence_digest IS NOT NULL AND failure_category IS NULL) OR (state = 'failed' AND receipt_count = 0 AND evidence_digest IS NULL AND failure_category IS NOT NULL) OR (state NOT IN ('completed', 'failed') AND receipt_count = 0 AND evidence_digest IS NULL AND failure_category IS NULL))
);
CREATE INDEX IF NOT EXISTS idx_activity_records_updated ON activity_records(updated_at_ms DESC, activity_id);)sql";
}

}  // namespace vask::data::store::schema_fragments
