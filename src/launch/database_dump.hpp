// The sanitised summary that `--dump-db` prints: which database is there, how many records of each
// kind it holds and digests of the most recent sessions, fact sets and mutations, never their
// content. The summary carries a digest of itself so that two dumps can be compared at a glance.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::launch {

// The layout version of DatabaseDiagnosticDump.
inline constexpr std::uint16_t kDatabaseDumpSchemaVersion = 3;

struct DatabaseRecordCounts {
  std::uint64_t projects = 0;
  std::uint64_t chat_sessions = 0;
  std::uint64_t chat_messages = 0;
  std::uint64_t chat_attachments = 0;
  std::uint64_t agents = 0;
  std::uint64_t completed_turns = 0;
  std::uint64_t trusted_fact_sets = 0;
  std::uint64_t accepted_turn_routes = 0;
  std::uint64_t connections = 0;
  std::uint64_t remote_connections = 0;
  std::uint64_t remote_operations = 0;
  std::uint64_t remote_channel_accounts = 0;
  std::uint64_t remote_channel_destinations = 0;
  std::uint64_t local_mcp_servers = 0;
  std::uint64_t installed_mods = 0;
  std::uint64_t installed_mod_packages = 0;
  std::uint64_t artifacts = 0;
  std::uint64_t workflows = 0;
  std::uint64_t workflow_instances = 0;
  std::uint64_t workflow_routines = 0;
  std::uint64_t internal_memories = 0;
  std::uint64_t forgotten_internal_memories = 0;
  std::uint64_t mutations = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DatabaseRecordCounts;
    return closed_record("DatabaseRecordCounts",
                         required(&T::projects, "projects"),
                         required(&T::chat_sessions, "chatSessions"),
                         required(&T::chat_messages, "chatMessages"),
                         required(&T::chat_attachments, "chatAttachments"),
                         required(&T::agents, "agents"),
                         required(&T::completed_turns, "completedTurns"),
                         required(&T::trusted_fact_sets, "trustedFactSets"),
                         required(&T::accepted_turn_routes, "acceptedTurnRoutes"),
                         required(&T::connections, "connections"),
                         required(&T::remote_connections, "remoteConnections"),
                         required(&T::remote_operations, "remoteOperations"),
                         required(&T::remote_channel_accounts, "remoteChannelAccounts"),
                         required(&T::remote_channel_destinations, "remoteChannelDestinations"),
                         required(&T::local_mcp_servers, "localMcpServers"),
                         required(&T::installed_mods, "installedMods"),
                         required(&T::installed_mod_packages, "installedModPackages"),
                         required(&T::artifacts, "artifacts"),
                         required(&T::workflows, "workflows"),
                         required(&T::workflow_instances, "workflowInstances"),
                         required(&T::workflow_routines, "workflowRoutines"),
                         required(&T::internal_memories, "internalMemories"),
                         required(&T::forgotten_internal_memories, "forgottenInternalMemories"),
                         required(&T::mutations, "mutations"));
  }

  friend bool operator==(const DatabaseRecordCounts&, const DatabaseRecordCounts&) = default;
};

struct SanitizedSessionSummary {
  std::string session_digest;
  std::string title_source;
  std::uint64_t message_count = 0;
  std::int64_t updated_at_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SanitizedSessionSummary;
    return closed_record("SanitizedSessionSummary",
                         required(&T::session_digest, "sessionDigest"),
                         required(&T::title_source, "titleSource"),
                         required(&T::message_count, "messageCount"),
                         required(&T::updated_at_ms, "updatedAtMs"));
  }

  friend bool operator==(const SanitizedSessionSummary&, const SanitizedSessionSummary&) = default;
};

// One stored trusted-fact set reduced to its digest and counts; no text of any fact.
struct SanitizedFactSetSummary {
  std::string fact_set_digest;
  std::uint64_t fact_count = 0;
  // Name to number of facts, only names that occur; written as a JSON object in ascending byte
  // order of the names.
  std::map<std::string, std::uint64_t> value_type_counts;
  std::map<std::string, std::uint64_t> source_kind_counts;
  std::map<std::string, std::uint64_t> verification_counts;
  std::uint64_t prompt_span_count = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SanitizedFactSetSummary;
    return closed_record("SanitizedFactSetSummary",
                         required(&T::fact_set_digest, "factSetDigest"),
                         required(&T::fact_count, "factCount"),
                         required(&T::value_type_counts, "valueTypeCounts"),
                         required(&T::source_kind_counts, "sourceKindCounts"),
                         required(&T::verification_counts, "verificationCounts"),
                         required(&T::prompt_span_count, "promptSpanCount"));
  }

  friend bool operator==(const SanitizedFactSetSummary&, const SanitizedFactSetSummary&) = default;
};

struct SanitizedMutationSummary {
  std::string operation_digest;
  std::string operation;
  std::string entity_kind;
  std::string result_digest;
  std::int64_t committed_at_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SanitizedMutationSummary;
    return closed_record("SanitizedMutationSummary",
                         required(&T::operation_digest, "operationDigest"),
                         required(&T::operation, "operation"),
                         required(&T::entity_kind, "entityKind"),
                         required(&T::result_digest, "resultDigest"),
                         required(&T::committed_at_ms, "committedAtMs"));
  }

  friend bool operator==(const SanitizedMutationSummary&, const SanitizedMutationSummary&) = default;
};

struct DatabaseDiagnosticDump {
  std::uint16_t schema_version = kDatabaseDumpSchemaVersion;
  std::string product_version;
  std::string bundle_identifier;
  bool database_present = false;
  std::optional<std::string> source_baseline;
  std::optional<std::uint16_t> data_schema_version;
  DatabaseRecordCounts counts;
  std::vector<SanitizedSessionSummary> recent_sessions;
  std::vector<SanitizedFactSetSummary> recent_fact_sets;
  std::vector<SanitizedMutationSummary> recent_mutations;
  // SHA-256 (lower-case hex) of the compact JSON text of every member above, in this order.
  std::string dump_digest;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DatabaseDiagnosticDump;
    return closed_record("DatabaseDiagnosticDump",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::product_version, "productVersion"),
                         required(&T::bundle_identifier, "bundleIdentifier"),
                         required(&T::database_present, "databasePresent"),
                         optional(&T::source_baseline, "sourceBaseline"),
                         optional(&T::data_schema_version, "dataSchemaVersion"),
                         required(&T::counts, "counts"),
                         required(&T::recent_sessions, "recentSessions"),
                         required(&T::recent_fact_sets, "recentFactSets"),
                         required(&T::recent_mutations, "recentMutations"),
                         required(&T::dump_digest, "dumpDigest"));
  }

  friend bool operator==(const DatabaseDiagnosticDump&, const DatabaseDiagnosticDump&) = default;
};

// Builds the summary for this build (its product version and bundle identifier) and digests it:
// the JSON object of every member but `dumpDigest`, in declared order, as compact text. The
// schema version is kept only when `schema_version_known`. Pure; cannot fail.
DatabaseDiagnosticDump finish_database_dump(bool database_present,
                                            std::optional<std::string> source_baseline,
                                            bool schema_version_known, std::uint16_t schema_version,
                                            DatabaseRecordCounts counts,
                                            std::vector<SanitizedSessionSummary> sessions,
                                            std::vector<SanitizedFactSetSummary> fact_sets,
                                            std::vector<SanitizedMutationSummary> mutations);

}  // namespace vask::launch
