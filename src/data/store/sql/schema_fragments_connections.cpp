#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view cloud_provider_tables() {
  return R"sql(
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
);)sql";
}

std::string_view remote_connection_tables() {
  return R"sql(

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
CREATE INDEX IF NOT EXISTS local_mcp_servers_enabled_idx ON local_mcp_servers(enabled, updated_at_ms DESC, server_id);)sql";
}

std::string_view mcp_setup_tables() {
  return R"sql(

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
}

}  // namespace vask::data::store::schema_fragments
