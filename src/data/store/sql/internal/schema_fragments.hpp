// The schema script in fragments, one file per family of tables. A fragment is a run of whole
// statements taken in the script's fixed order and begins with the line break that ends the
// statement before it; a family whose tables that order interleaves with others' tables has one
// fragment per run. schema_script.cpp keeps the order and joins them.
#pragma once

#include <string_view>

namespace vask::data::store::schema_fragments {

// The store's own: foreign keys switched on and the schema version table; the indexes made once
// the tables before them exist; the seed rows, after every table they fill or read.
std::string_view store_version_table();
std::string_view first_table_indexes();
std::string_view seed_rows();

// Projects with their documents, chunks and scratchpads; their recoverable deletions.
std::string_view project_tables();
std::string_view project_chunk_index_tables();
std::string_view project_deletion_table();

// Chat sessions and their recoverable deletions; messages; completed turns; the model usage ledger
// and accepted turn routing; turn activity records.
std::string_view chat_session_tables();
std::string_view chat_message_table();
std::string_view completed_turn_table();
std::string_view usage_and_routing_tables();
std::string_view activity_table();

// Chat attachments; the attachment files queued for removal by a committed chat deletion.
std::string_view chat_attachment_table();
std::string_view pending_attachment_deletion_table();

// Trusted fact sets.
std::string_view trusted_fact_set_table();

// Profile settings, enterprise security settings and personalization; the telemetry identifier;
// analytics consent.
std::string_view profile_tables();
std::string_view telemetry_table();
std::string_view analytics_consent_table();

// The column list of profile_settings, which the migration rebuilding an older table keeps too.
std::string_view profile_settings_columns();

// Registered local models and their display names.
std::string_view local_model_tables();

// Cloud model connections, the remote catalog, custom cloud providers and connections; remote
// connections with their operations and authorizations, channels and local MCP servers; MCP setup.
std::string_view cloud_provider_tables();
std::string_view remote_connection_tables();
std::string_view mcp_setup_tables();

// Installed mods; their packages.
std::string_view installed_mod_table();
std::string_view mod_package_table();

// Artifacts, their link tables and triggers, and inspections.
std::string_view artifact_tables();

// Workflows with their graphs, instances, steps and routines; schedules and daily briefings.
std::string_view workflow_tables();
std::string_view schedule_tables();

// The mutation journal.
std::string_view journal_table();

// Agents with their profiles and policies.
std::string_view agent_tables();

// Internal memory records.
std::string_view memory_table();

}  // namespace vask::data::store::schema_fragments
