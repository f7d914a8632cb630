#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view workflow_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS workflows (
  workflow_id TEXT PRIMARY KEY CHECK (workflow_id GLOB 'workflow_*'),
  project_id TEXT REFERENCES projects(project_id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  version INTEGER NOT NULL DEFAULT 1 CHECK (version > 0),
  state TEXT NOT NULL CHECK (state IN ('draft', 'ready', 'running', 'paused', 'completed', 'failed', 'archived')),
  graph_digest TEXT NOT NULL CHECK (length(graph_digest) = 64),
  last_run_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS recoverable_workflow_deletions (
  workflow_id TEXT PRIMARY KEY REFERENCES workflows(workflow_id) ON DELETE CASCADE,
  staged_operation_id TEXT NOT NULL UNIQUE,
  deleted_at_ms INTEGER NOT NULL CHECK (deleted_at_ms >= 0),
  purge_after_ms INTEGER NOT NULL CHECK (purge_after_ms > deleted_at_ms)
);
CREATE TABLE IF NOT EXISTS workflow_graphs (
  workflow_id TEXT NOT NULL CHECK (workflow_id GLOB 'workflow_*'),
  workflow_version INTEGER NOT NULL CHECK (workflow_version > 0),
  origin_turn_id TEXT NOT NULL CHECK (origin_turn_id GLOB 'turn_*'),
  decision_digest TEXT NOT NULL CHECK (length(decision_digest) = 64),
  capability_manifest_version TEXT NOT NULL,
  graph_json TEXT NOT NULL CHECK (json_valid(graph_json)),
  graph_digest TEXT NOT NULL CHECK (length(graph_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  PRIMARY KEY (workflow_id, workflow_version)
);
CREATE TABLE IF NOT EXISTS workflow_authoring_definitions (
  workflow_id TEXT NOT NULL CHECK (workflow_id GLOB 'workflow_*'),
  workflow_version INTEGER NOT NULL CHECK (workflow_version > 0),
  definition_json TEXT NOT NULL CHECK (json_valid(definition_json)),
  definition_digest TEXT NOT NULL CHECK (length(definition_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  PRIMARY KEY (workflow_id, workflow_version),
  FOREIGN KEY (workflow_id, workflow_version) REFERENCES workflow_graphs(workflow_id, workflow_version) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS workflow_instances (
  instance_id TEXT PRIMARY KEY CHECK (instance_id GLOB 'workflow_instance_*'),
  workflow_id TEXT NOT NULL,
  workflow_version INTEGER NOT NULL,
  run_key TEXT NOT NULL,
  origin_turn_id TEXT NOT NULL CHECK (origin_turn_id GLOB 'turn_*'),
  decision_digest TEXT NOT NULL CHECK (length(decision_digest) = 64),
  capability_manifest_version TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('pending', 'running', 'paused', 'completed', 'failed', 'recovery_required', 'cancelled')),
  current_step_id TEXT,
  output_json TEXT CHECK (output_json IS NULL OR json_valid(output_json)),
  pause_reason TEXT CHECK (pause_reason IS NULL OR pause_reason IN ('missing_information', 'external_configuration')),
  error_code TEXT,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms),
  completed_at_ms INTEGER,
  UNIQUE (workflow_id, workflow_version, run_key),
  FOREIGN KEY (workflow_id, workflow_version) REFERENCES workflow_graphs(workflow_id, workflow_version) ON DELETE RESTRICT
);
CREATE TABLE IF NOT EXISTS workflow_execution_contexts (
  workflow_id TEXT NOT NULL,
  workflow_version INTEGER NOT NULL,
  snapshot_json TEXT NOT NULL CHECK (json_valid(snapshot_json)),
  envelope_json TEXT NOT NULL CHECK (json_valid(envelope_json)),
  context_digest TEXT NOT NULL CHECK (length(context_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  PRIMARY KEY (workflow_id, workflow_version),
  FOREIGN KEY (workflow_id, workflow_version) REFERENCES workflow_graphs(workflow_id, workflow_version) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS workflow_step_runs (
  instance_id TEXT NOT NULL REFERENCES workflow_instances(instance_id) ON DELETE CASCADE,
  step_id TEXT NOT NULL,
  ordinal INTEGER NOT NULL CHECK (ordinal >= 0),
  goal_id TEXT NOT NULL,
  capability_id TEXT NOT NULL,
  depends_on_json TEXT NOT NULL CHECK (json_valid(depends_on_json)),
  state TEXT NOT NULL CHECK (state IN ('pending', 'reserved', 'running', 'paused', 'verified', 'failed', 'recovery_required')),
  effect_json TEXT CHECK (effect_json IS NULL OR json_valid(effect_json)),
  effect_digest TEXT CHECK (effect_digest IS NULL OR length(effect_digest) = 64),
  arguments_json TEXT CHECK (arguments_json IS NULL OR json_valid(arguments_json)),
  argument_digest TEXT CHECK (argument_digest IS NULL OR length(argument_digest) = 64),
  pause_reason TEXT CHECK (pause_reason IS NULL OR pause_reason IN ('missing_information', 'external_configuration')),
  missing_fields_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(missing_fields_json)),
  receipt_json TEXT CHECK (receipt_json IS NULL OR json_valid(receipt_json)),
  receipt_digest TEXT CHECK (receipt_digest IS NULL OR length(receipt_digest) = 64),
  error_code TEXT,
  reserved_at_ms INTEGER,
  started_at_ms INTEGER,
  completed_at_ms INTEGER,
  PRIMARY KEY (instance_id, step_id),
  UNIQUE (instance_id, ordinal)
);
CREATE TABLE IF NOT EXISTS workflow_routines (
  routine_id TEXT PRIMARY KEY CHECK (routine_id GLOB 'routine_*'),
  workflow_id TEXT NOT NULL,
  workflow_version INTEGER NOT NULL,
  schedule_json TEXT NOT NULL CHECK (json_valid(schedule_json)),
  missed_run_policy TEXT NOT NULL CHECK (missed_run_policy IN ('skip', 'run_once', 'run_each')),
  missed_run_cap INTEGER NOT NULL CHECK (missed_run_cap BETWEEN 1 AND 12),
  required_connection_ids_json TEXT NOT NULL CHECK (json_valid(required_connection_ids_json)),
  controlled_destination_ids_json TEXT NOT NULL CHECK (json_valid(controlled_destination_ids_json)),
  watchdog_condition_json TEXT CHECK (watchdog_condition_json IS NULL OR json_valid(watchdog_condition_json)),
  watchdog_state_json TEXT CHECK (watchdog_state_json IS NULL OR json_valid(watchdog_state_json)),
  snapshot_json TEXT NOT NULL CHECK (json_valid(snapshot_json)),
  envelope_json TEXT NOT NULL CHECK (json_valid(envelope_json)),
  active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0,1)),
  next_run_at_ms INTEGER,
  pause_reason_code TEXT,
  lease_token TEXT,
  lease_expires_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms),
  FOREIGN KEY (workflow_id, workflow_version) REFERENCES workflow_graphs(workflow_id, workflow_version) ON DELETE RESTRICT
);
CREATE TABLE IF NOT EXISTS workflow_routine_occurrences (
  occurrence_key TEXT PRIMARY KEY,
  routine_id TEXT NOT NULL REFERENCES workflow_routines(routine_id) ON DELETE CASCADE,
  scheduled_for_ms INTEGER NOT NULL CHECK (scheduled_for_ms >= 0),
  lease_token TEXT NOT NULL,
  instance_id TEXT REFERENCES workflow_instances(instance_id) ON DELETE SET NULL,
  state TEXT NOT NULL CHECK (state IN ('claimed', 'running', 'completed', 'paused', 'failed', 'recovery_required')),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  completed_at_ms INTEGER,
  UNIQUE (routine_id, scheduled_for_ms)
);)sql";
}

std::string_view schedule_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS schedules (
  schedule_id TEXT PRIMARY KEY CHECK (schedule_id GLOB 'schedule_*'),
  routine_id TEXT NOT NULL UNIQUE REFERENCES workflow_routines(routine_id) ON DELETE CASCADE,
  source_expression TEXT NOT NULL CHECK (length(trim(source_expression)) BETWEEN 1 AND 256),
  normalized_expression TEXT NOT NULL CHECK (length(trim(normalized_expression)) BETWEEN 1 AND 256),
  timezone TEXT NOT NULL DEFAULT 'local' CHECK (length(trim(timezone)) BETWEEN 1 AND 80),
  schedule_kind TEXT NOT NULL CHECK (schedule_kind IN ('cron', 'interval')),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS schedule_runs (
  schedule_run_id TEXT PRIMARY KEY CHECK (schedule_run_id GLOB 'schedule_run_*'),
  schedule_id TEXT NOT NULL REFERENCES schedules(schedule_id) ON DELETE CASCADE,
  occurrence_key TEXT NOT NULL UNIQUE REFERENCES workflow_routine_occurrences(occurrence_key) ON DELETE CASCADE,
  workflow_instance_id TEXT REFERENCES workflow_instances(instance_id) ON DELETE SET NULL,
  state TEXT NOT NULL CHECK (state IN ('completed', 'paused', 'failed', 'recovery_required')),
  notification_state TEXT NOT NULL CHECK (notification_state IN ('delivered', 'failed', 'not_applicable')),
  scheduled_for_ms INTEGER NOT NULL CHECK (scheduled_for_ms >= 0),
  completed_at_ms INTEGER NOT NULL CHECK (completed_at_ms >= scheduled_for_ms)
);
CREATE INDEX IF NOT EXISTS idx_schedules_routine ON schedules(routine_id);
CREATE INDEX IF NOT EXISTS idx_schedule_runs_schedule ON schedule_runs(schedule_id, completed_at_ms DESC);
CREATE TABLE IF NOT EXISTS daily_briefings (
  date TEXT PRIMARY KEY CHECK (length(date) = 10 AND substr(date, 5, 1) = '-' AND substr(date, 8, 1) = '-'),
  content_json TEXT NOT NULL CHECK (json_valid(content_json)),
  synthesized_at_ms INTEGER NOT NULL CHECK (synthesized_at_ms >= 0)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
