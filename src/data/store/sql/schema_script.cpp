#include "data/store/sql/internal/schema_script.hpp"

namespace vask::data::store {
namespace {

// The statements keep one fixed order. A reference to a table declared further down is resolved
// when rows are written, not when the referencing table is declared.
constexpr char kSchemaScript[] = R"sql(
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS zelk2_schema (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  schema_version INTEGER NOT NULL CHECK (schema_version = 1),
  source_baseline TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);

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
);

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
);
CREATE TABLE IF NOT EXISTS recoverable_project_deletions (
  project_id TEXT PRIMARY KEY REFERENCES projects(project_id) ON DELETE CASCADE,
  staged_operation_id TEXT NOT NULL UNIQUE,
  deleted_at_ms INTEGER NOT NULL CHECK (deleted_at_ms >= 0),
  purge_after_ms INTEGER NOT NULL CHECK (purge_after_ms > deleted_at_ms)
);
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
);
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
);
CREATE TABLE IF NOT EXISTS completed_turns (
  turn_id TEXT PRIMARY KEY CHECK (turn_id GLOB 'turn_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  request_digest TEXT NOT NULL CHECK (length(request_digest) = 64),
  result_json TEXT NOT NULL CHECK (json_valid(result_json)),
  result_digest TEXT NOT NULL CHECK (length(result_digest) = 64),
  committed_at_ms INTEGER NOT NULL CHECK (committed_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS trusted_fact_sets (
  fact_set_id TEXT PRIMARY KEY CHECK (fact_set_id GLOB 'factset_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  origin_turn_id TEXT NOT NULL UNIQUE REFERENCES completed_turns(turn_id) ON DELETE CASCADE,
  fact_set_json TEXT NOT NULL CHECK (json_valid(fact_set_json)),
  fact_set_digest TEXT NOT NULL CHECK (length(fact_set_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);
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
);

CREATE TABLE IF NOT EXISTS profile_settings (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  schema_version INTEGER NOT NULL CHECK (schema_version = 1),
  display_name TEXT,
  locale_id TEXT NOT NULL DEFAULT 'en-US',
  appearance TEXT NOT NULL DEFAULT 'cool' CHECK (appearance IN ('cool', 'creme', 'dark', 'system')),
  cloud_permitted INTEGER NOT NULL DEFAULT 0 CHECK (cloud_permitted IN (0, 1)),
  default_provider_id TEXT,
  default_model_id TEXT,
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS enterprise_security_settings (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  air_gap_mode INTEGER NOT NULL DEFAULT 0 CHECK (air_gap_mode IN (0, 1)),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
INSERT OR IGNORE INTO enterprise_security_settings(singleton,air_gap_mode,updated_at_ms)
VALUES(1,0,0);
CREATE TABLE IF NOT EXISTS profile_personalization (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  pronouns TEXT NOT NULL DEFAULT '',
  role_and_work TEXT NOT NULL DEFAULT '',
  background TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT '',
  languages TEXT NOT NULL DEFAULT '',
  expertise TEXT NOT NULL DEFAULT '',
  interests TEXT NOT NULL DEFAULT '',
  priorities TEXT NOT NULL DEFAULT '',
  current_projects TEXT NOT NULL DEFAULT '',
  vask_context TEXT NOT NULL DEFAULT '',
  response_guidance TEXT NOT NULL DEFAULT '',
  default_tone TEXT NOT NULL DEFAULT '',
  response_length TEXT NOT NULL DEFAULT '',
  formatting_style TEXT NOT NULL DEFAULT '',
  boundaries TEXT NOT NULL DEFAULT '',
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);

CREATE TABLE IF NOT EXISTS local_models (
  model_id TEXT PRIMARY KEY CHECK (model_id GLOB 'local_model_*'),
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 160),
  architecture TEXT NOT NULL CHECK (length(trim(architecture)) BETWEEN 1 AND 160),
  canonical_path TEXT NOT NULL UNIQUE,
  byte_length INTEGER NOT NULL CHECK (byte_length > 0),
  sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  modified_seconds INTEGER NOT NULL,
  modified_nanoseconds INTEGER NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  added_at_ms INTEGER NOT NULL CHECK (added_at_ms >= 0),
  verified_at_ms INTEGER NOT NULL CHECK (verified_at_ms >= added_at_ms)
);
CREATE TABLE IF NOT EXISTS local_model_display_names (
  model_id TEXT PRIMARY KEY CHECK (length(trim(model_id)) BETWEEN 1 AND 240),
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 160),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS cloud_model_connections (
  provider_id TEXT PRIMARY KEY CHECK (length(trim(provider_id)) BETWEEN 1 AND 120),
  verified_model_id TEXT NOT NULL CHECK (length(trim(verified_model_id)) BETWEEN 1 AND 240),
  account_digest TEXT NOT NULL CHECK (length(account_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  verified_at_ms INTEGER NOT NULL CHECK (verified_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS remote_model_catalog (
  catalog_version TEXT PRIMARY KEY CHECK (length(trim(catalog_version)) BETWEEN 1 AND 80),
  fetched_at_ms INTEGER NOT NULL CHECK (fetched_at_ms >= 0),
  etag TEXT,
  catalog_json TEXT NOT NULL CHECK (json_valid(catalog_json)),
  signature TEXT NOT NULL CHECK (length(signature) = 128)
);
CREATE TABLE IF NOT EXISTS custom_cloud_providers (
  provider_id TEXT PRIMARY KEY CHECK (provider_id GLOB 'custom_*'),
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 80),
  origin TEXT NOT NULL CHECK (length(trim(origin)) BETWEEN 8 AND 2048),
  endpoint_path TEXT NOT NULL CHECK (length(trim(endpoint_path)) BETWEEN 1 AND 512),
  model_ids_json TEXT NOT NULL CHECK (json_valid(model_ids_json)),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS connections (
  connection_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  manifest_id TEXT NOT NULL,
  display_name TEXT NOT NULL,
  account_label TEXT,
  connection_state TEXT NOT NULL,
  account_binding_digest TEXT,
  granted_capability_ids_json TEXT NOT NULL,
  last_verified_at_ms INTEGER,
  last_error_code TEXT,
  updated_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS installed_mods (
  mod_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  version TEXT NOT NULL,
  author TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT 'general',
  enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
  integrity_state TEXT NOT NULL CHECK (integrity_state IN ('verified', 'invalid', 'missing')),
  package_digest TEXT NOT NULL CHECK (length(package_digest) = 64),
  capability_ids_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(capability_ids_json)),
  endpoint_hosts_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(endpoint_hosts_json)),
  installed_at_ms INTEGER NOT NULL CHECK (installed_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= installed_at_ms)
);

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
);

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
);

CREATE TABLE IF NOT EXISTS data_mutations (
  operation_id TEXT PRIMARY KEY,
  operation TEXT NOT NULL,
  request_digest TEXT NOT NULL CHECK (length(request_digest) = 64),
  entity_kind TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  result_json TEXT NOT NULL CHECK (json_valid(result_json)),
  result_digest TEXT NOT NULL CHECK (length(result_digest) = 64),
  committed_at_ms INTEGER NOT NULL CHECK (committed_at_ms >= 0)
);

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
CREATE INDEX IF NOT EXISTS idx_workflow_step_runs_state ON workflow_step_runs(instance_id, state, ordinal);
CREATE INDEX IF NOT EXISTS idx_workflow_routines_due ON workflow_routines(active, next_run_at_ms);
CREATE INDEX IF NOT EXISTS idx_workflow_occurrences_routine ON workflow_routine_occurrences(routine_id, scheduled_for_ms);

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
);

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
SELECT session_id,artifact_id,created_at_ms FROM artifacts WHERE session_id IS NOT NULL;

-- A random installation identifier, never derived from profile or hardware data.
CREATE TABLE IF NOT EXISTS anonymous_telemetry_preferences (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  client_id TEXT NOT NULL CHECK (length(client_id) = 36)
);
-- Paths queued only by committed chat deletion, retained until cache unlink succeeds.
CREATE TABLE IF NOT EXISTS pending_chat_attachment_deletions (
  attachment_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  private_path TEXT NOT NULL
);
-- Consent is independent of existing identifiers, cloud routing and locale.
CREATE TABLE IF NOT EXISTS analytics_consent (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  analytics_enabled INTEGER NOT NULL DEFAULT 0 CHECK (analytics_enabled IN (0,1))
);
INSERT OR IGNORE INTO analytics_consent(singleton,analytics_enabled) VALUES(1,0);

CREATE TABLE IF NOT EXISTS agents (
  avatar_tone INTEGER CHECK (avatar_tone IS NULL OR avatar_tone BETWEEN 0 AND 5),
  agent_id TEXT PRIMARY KEY CHECK (agent_id GLOB 'agent_*'),
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 1 AND 120),
  description TEXT NOT NULL DEFAULT '' CHECK (length(description) <= 4000),
  instructions TEXT NOT NULL CHECK (length(trim(instructions)) BETWEEN 1 AND 32000),
  provider_id TEXT,
  model_id TEXT,
  favorited INTEGER NOT NULL DEFAULT 0 CHECK (favorited IN (0, 1)),
  archived_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS chat_session_agents (
  session_id TEXT PRIMARY KEY REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  agent_id TEXT NOT NULL REFERENCES agents(agent_id) ON DELETE CASCADE,
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_profiles (
  agent_id TEXT PRIMARY KEY REFERENCES agents(agent_id) ON DELETE CASCADE,
  template_id TEXT NOT NULL DEFAULT 'custom' CHECK (template_id IN ('custom','everyday','researcher','builder','strategist','teacher')),
  identity_text TEXT NOT NULL DEFAULT '' CHECK (length(identity_text) <= 8000),
  communication_style TEXT NOT NULL DEFAULT '' CHECK (length(communication_style) <= 4000),
  traits_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(traits_json)),
  values_text TEXT NOT NULL DEFAULT '' CHECK (length(values_text) <= 8000),
  boundaries_text TEXT NOT NULL DEFAULT '' CHECK (length(boundaries_text) <= 8000),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_model_policies (
  agent_id TEXT PRIMARY KEY REFERENCES agents(agent_id) ON DELETE CASCADE,
  context_limit_tokens INTEGER CHECK (context_limit_tokens IS NULL OR context_limit_tokens BETWEEN 2048 AND 1000000),
  max_output_tokens INTEGER CHECK (max_output_tokens IS NULL OR max_output_tokens BETWEEN 256 AND 8192),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_mod_policies (
  agent_id TEXT PRIMARY KEY REFERENCES agents(agent_id) ON DELETE CASCADE,
  use_all_enabled INTEGER NOT NULL DEFAULT 1 CHECK (use_all_enabled IN (0, 1)),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_mod_bindings (
  agent_id TEXT NOT NULL REFERENCES agents(agent_id) ON DELETE CASCADE,
  mod_id TEXT NOT NULL REFERENCES installed_mods(mod_id) ON DELETE CASCADE,
  bound_at_ms INTEGER NOT NULL CHECK (bound_at_ms >= 0),
  PRIMARY KEY (agent_id, mod_id)
);
CREATE INDEX IF NOT EXISTS idx_agents_active_updated ON agents(archived_at_ms, favorited DESC, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_agent_mod_bindings_mod ON agent_mod_bindings(mod_id, agent_id);

CREATE TABLE IF NOT EXISTS installed_mod_packages (
  mod_id TEXT PRIMARY KEY REFERENCES installed_mods(mod_id) ON DELETE CASCADE,
  installed_root TEXT NOT NULL UNIQUE,
  entrypoint TEXT NOT NULL,
  manifest_json TEXT NOT NULL CHECK (json_valid(manifest_json)),
  trust_state TEXT NOT NULL CHECK (trust_state IN ('reviewed', 'publisher_verified', 'unsigned')),
  file_count INTEGER NOT NULL CHECK (file_count > 0 AND file_count <= 256),
  byte_count INTEGER NOT NULL CHECK (byte_count >= 0 AND byte_count <= 209715200)
);

CREATE TABLE IF NOT EXISTS remote_connections (
  connection_id TEXT PRIMARY KEY CHECK (connection_id GLOB 'connection_*'),
  kind TEXT NOT NULL CHECK (kind IN ('mcp', 'connector')),
  manifest_id TEXT NOT NULL,
  display_name_key TEXT NOT NULL,
  endpoint_url TEXT NOT NULL,
  canonical_origin TEXT NOT NULL,
  destination_binding_digest TEXT NOT NULL CHECK (length(destination_binding_digest) = 64),
  account_binding_digest TEXT CHECK (account_binding_digest IS NULL OR length(account_binding_digest) = 64),
  credential_ref TEXT,
  state TEXT NOT NULL CHECK (state IN ('configured', 'authorizing', 'connected', 'degraded', 'expired', 'disconnected')),
  granted_capability_ids_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(granted_capability_ids_json)),
  configured_at_ms INTEGER NOT NULL CHECK (configured_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= configured_at_ms)
);
CREATE TABLE IF NOT EXISTS remote_operations (
  connection_id TEXT NOT NULL REFERENCES remote_connections(connection_id) ON DELETE CASCADE,
  operation_id TEXT NOT NULL,
  effect TEXT NOT NULL CHECK (effect IN ('read', 'controlled_write')),
  description_key TEXT NOT NULL,
  input_schema_json TEXT NOT NULL CHECK (json_valid(input_schema_json)),
  reversibility TEXT NOT NULL CHECK (reversibility IN ('no_mutation', 'reversible', 'irreversible')),
  data_classes_json TEXT NOT NULL CHECK (json_valid(data_classes_json)),
  recipient_argument_pointers_json TEXT NOT NULL CHECK (json_valid(recipient_argument_pointers_json)),
  output_schema_json TEXT NOT NULL CHECK (json_valid(output_schema_json)),
  schema_digest TEXT NOT NULL CHECK (length(schema_digest) = 64),
  relative_path TEXT,
  http_method TEXT,
  postcondition_pointer TEXT,
  catalog_version TEXT NOT NULL,
  catalog_digest TEXT NOT NULL CHECK (length(catalog_digest) = 64),
  observed_at_ms INTEGER NOT NULL CHECK (observed_at_ms >= 0),
  PRIMARY KEY (connection_id, operation_id)
);
CREATE TABLE IF NOT EXISTS remote_oauth_attempts (
  attempt_id TEXT PRIMARY KEY CHECK (attempt_id GLOB 'oauth_*'),
  connection_id TEXT NOT NULL REFERENCES remote_connections(connection_id) ON DELETE CASCADE,
  state_digest TEXT NOT NULL CHECK (length(state_digest) = 64),
  pkce_secret_ref TEXT NOT NULL,
  redirect_uri_digest TEXT NOT NULL CHECK (length(redirect_uri_digest) = 64),
  requested_scope_digest TEXT NOT NULL CHECK (length(requested_scope_digest) = 64),
  expires_at_ms INTEGER NOT NULL CHECK (expires_at_ms >= 0),
  consumed_at_ms INTEGER CHECK (consumed_at_ms IS NULL OR consumed_at_ms >= 0),
  outcome TEXT NOT NULL CHECK (outcome IN ('pending', 'completed', 'failed', 'cancelled')),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);
CREATE INDEX IF NOT EXISTS remote_operations_catalog ON remote_operations(connection_id, catalog_digest);
CREATE INDEX IF NOT EXISTS remote_oauth_attempts_connection ON remote_oauth_attempts(connection_id, outcome, expires_at_ms);

CREATE TABLE IF NOT EXISTS remote_channel_accounts (
  channel_id TEXT PRIMARY KEY CHECK (channel_id GLOB 'channel_*'),
  provider TEXT NOT NULL CHECK (provider IN ('telegram', 'discord')),
  display_name_key TEXT NOT NULL,
  account_label TEXT NOT NULL,
  account_binding_digest TEXT NOT NULL CHECK (length(account_binding_digest) = 64),
  credential_ref TEXT NOT NULL CHECK (credential_ref GLOB 'channel-secret:*'),
  active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
  configured_at_ms INTEGER NOT NULL CHECK (configured_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= configured_at_ms),
  UNIQUE (provider, account_binding_digest)
);
CREATE TABLE IF NOT EXISTS remote_channel_destinations (
  destination_id TEXT PRIMARY KEY CHECK (destination_id GLOB 'destination_*'),
  channel_id TEXT NOT NULL REFERENCES remote_channel_accounts(channel_id) ON DELETE CASCADE,
  provider_destination_id TEXT NOT NULL,
  label TEXT NOT NULL,
  destination_binding_digest TEXT NOT NULL CHECK (length(destination_binding_digest) = 64),
  active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
  configured_at_ms INTEGER NOT NULL CHECK (configured_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= configured_at_ms),
  UNIQUE (channel_id, destination_binding_digest)
);
CREATE INDEX IF NOT EXISTS idx_remote_channel_destinations_active ON remote_channel_destinations(active, destination_id);

CREATE TABLE IF NOT EXISTS local_mcp_servers (
  server_id TEXT PRIMARY KEY CHECK (server_id GLOB 'local_mcp_*'),
  connection_id TEXT NOT NULL UNIQUE REFERENCES connections(connection_id) ON DELETE CASCADE,
  setup_operation_id TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 120),
  executable_path TEXT NOT NULL UNIQUE CHECK (length(executable_path) BETWEEN 1 AND 8192),
  executable_name TEXT NOT NULL CHECK (length(executable_name) BETWEEN 1 AND 512),
  qualification_root TEXT NOT NULL CHECK (length(qualification_root) BETWEEN 1 AND 8192),
  working_directory TEXT NOT NULL CHECK (length(working_directory) BETWEEN 1 AND 8192),
  launch_arguments_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(launch_arguments_json)),
  server_binding TEXT NOT NULL CHECK (length(server_binding) = 64),
  catalog_json TEXT NOT NULL CHECK (json_valid(catalog_json)),
  catalog_digest TEXT NOT NULL CHECK (length(catalog_digest) = 64),
  enabled INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1)),
  last_verified_at_ms INTEGER NOT NULL CHECK (last_verified_at_ms >= 0),
  last_error_code TEXT,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE INDEX IF NOT EXISTS local_mcp_servers_enabled_idx ON local_mcp_servers(enabled, updated_at_ms DESC, server_id);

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
CREATE UNIQUE INDEX IF NOT EXISTS idx_internal_memory_active_content ON internal_memory_records(scope, IFNULL(project_id, ''), content_digest) WHERE forgotten_at_ms IS NULL;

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
CREATE INDEX IF NOT EXISTS idx_activity_records_updated ON activity_records(updated_at_ms DESC, activity_id);

CREATE TABLE IF NOT EXISTS mcp_setup_manifests (
  manifest_id TEXT PRIMARY KEY,
  manifest_digest TEXT NOT NULL UNIQUE CHECK (length(manifest_digest) = 64),
  revision TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('local_stdio', 'remote_https')),
  display_name TEXT NOT NULL,
  source_path TEXT NOT NULL,
  authentication TEXT NOT NULL CHECK (authentication IN ('none', 'environment_secrets', 'bearer')),
  tool_count INTEGER NOT NULL CHECK (tool_count >= 1),
  read_tool_count INTEGER NOT NULL CHECK (read_tool_count >= 0),
  mutation_tool_count INTEGER NOT NULL CHECK (mutation_tool_count >= 0),
  summary_json TEXT NOT NULL CHECK (json_valid(summary_json)),
  imported_at_ms INTEGER NOT NULL CHECK (imported_at_ms >= 0),
  CHECK (read_tool_count + mutation_tool_count = tool_count),
  UNIQUE (manifest_id, manifest_digest)
);
CREATE TABLE IF NOT EXISTS mcp_setup_connections (
  connection_id TEXT PRIMARY KEY,
  manifest_id TEXT NOT NULL REFERENCES mcp_setup_manifests(manifest_id) ON DELETE RESTRICT,
  manifest_digest TEXT NOT NULL CHECK (length(manifest_digest) = 64),
  target_id TEXT NOT NULL UNIQUE,
  endpoint_id TEXT,
  state TEXT NOT NULL CHECK (state IN ('connecting', 'connected', 'disabled', 'degraded', 'drifted')),
  catalog_digest TEXT CHECK (catalog_digest IS NULL OR length(catalog_digest) = 64),
  pending_catalog_digest TEXT CHECK (pending_catalog_digest IS NULL OR length(pending_catalog_digest) = 64),
  last_checked_at_ms INTEGER NOT NULL CHECK (last_checked_at_ms >= 0),
  error_code TEXT,
  cleanup_complete INTEGER NOT NULL DEFAULT 1 CHECK (cleanup_complete IN (0, 1)),
  retained_secret_count INTEGER NOT NULL DEFAULT 0 CHECK (retained_secret_count >= 0),
  FOREIGN KEY (manifest_id, manifest_digest) REFERENCES mcp_setup_manifests(manifest_id, manifest_digest) ON DELETE RESTRICT
);
CREATE TABLE IF NOT EXISTS mcp_setup_secret_bindings (
  connection_id TEXT NOT NULL REFERENCES mcp_setup_connections(connection_id) ON DELETE CASCADE,
  slot_id TEXT NOT NULL,
  environment_variable TEXT NOT NULL,
  secret_ref TEXT NOT NULL UNIQUE,
  PRIMARY KEY (connection_id, slot_id)
);
CREATE TABLE IF NOT EXISTS mcp_setup_secret_cleanup_obligations (
  operation_id TEXT NOT NULL,
  secret_ref TEXT NOT NULL UNIQUE,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  PRIMARY KEY (operation_id, secret_ref)
);
CREATE INDEX IF NOT EXISTS idx_mcp_setup_connections_state ON mcp_setup_connections(state, last_checked_at_ms);
CREATE TABLE IF NOT EXISTS mcp_setup_operations (
  operation_id TEXT PRIMARY KEY,
  action TEXT NOT NULL CHECK (action IN ('connect', 'refresh', 'disable', 'reconnect', 'remove')),
  request_digest TEXT NOT NULL CHECK (length(request_digest) = 64),
  state TEXT NOT NULL CHECK (state IN ('pending', 'completed')),
  outcome_json TEXT CHECK (outcome_json IS NULL OR json_valid(outcome_json)),
  started_at_ms INTEGER NOT NULL CHECK (started_at_ms >= 0),
  completed_at_ms INTEGER CHECK (completed_at_ms IS NULL OR completed_at_ms >= started_at_ms),
  CHECK ((state = 'pending' AND outcome_json IS NULL AND completed_at_ms IS NULL) OR (state = 'completed' AND outcome_json IS NOT NULL AND completed_at_ms IS NOT NULL))
);
)sql";

}  // namespace

std::expected<void, NativeDataError> apply_schema_script(Connection& connection) {
  if (SqlStatus done = connection.execute_batch(kSchemaScript); !done) {
    return std::unexpected(done.error().storage());
  }
  return {};
}

}  // namespace vask::data::store
