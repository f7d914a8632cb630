#include "data/store/diagnostic_dump.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store {

namespace {

using launch::DatabaseRecordCounts;

struct CountedTable {
  std::uint64_t DatabaseRecordCounts::*counter;
  const char* statement;
};

// The counted tables in the order the summary lists them.
constexpr std::array<CountedTable, 23> kCountedTables{{
    {&DatabaseRecordCounts::projects, "SELECT COUNT(*) FROM projects"},
    {&DatabaseRecordCounts::chat_sessions, "SELECT COUNT(*) FROM chat_sessions"},
    {&DatabaseRecordCounts::chat_messages, "SELECT COUNT(*) FROM chat_messages"},
    {&DatabaseRecordCounts::chat_attachments, "SELECT COUNT(*) FROM chat_attachments"},
    {&DatabaseRecordCounts::agents, "SELECT COUNT(*) FROM agents"},
    {&DatabaseRecordCounts::completed_turns, "SELECT COUNT(*) FROM completed_turns"},
    {&DatabaseRecordCounts::trusted_fact_sets, "SELECT COUNT(*) FROM trusted_fact_sets"},
    {&DatabaseRecordCounts::accepted_turn_routes, "SELECT COUNT(*) FROM accepted_turn_routing"},
    {&DatabaseRecordCounts::connections, "SELECT COUNT(*) FROM connections"},
    {&DatabaseRecordCounts::remote_connections, "SELECT COUNT(*) FROM remote_connections"},
    {&DatabaseRecordCounts::remote_operations, "SELECT COUNT(*) FROM remote_operations"},
    {&DatabaseRecordCounts::remote_channel_accounts,
     "SELECT COUNT(*) FROM remote_channel_accounts"},
    {&DatabaseRecordCounts::remote_channel_destinations,
     "SELECT COUNT(*) FROM remote_channel_destinations"},
    {&DatabaseRecordCounts::local_mcp_servers, "SELECT COUNT(*) FROM local_mcp_servers"},
    {&DatabaseRecordCounts::installed_mods, "SELECT COUNT(*) FROM installed_mods"},
    {&DatabaseRecordCounts::installed_mod_packages, "SELECT COUNT(*) FROM installed_mod_packages"},
    {&DatabaseRecordCounts::artifacts, "SELECT COUNT(*) FROM artifacts"},
    {&DatabaseRecordCounts::workflows, "SELECT COUNT(*) FROM workflows"},
    {&DatabaseRecordCounts::workflow_instances, "SELECT COUNT(*) FROM workflow_instances"},
    {&DatabaseRecordCounts::workflow_routines, "SELECT COUNT(*) FROM workflow_routines"},
    {&DatabaseRecordCounts::internal_memories,
     "SELECT COUNT(*) FROM internal_memory_records WHERE forgotten_at_ms IS NULL"},
    {&DatabaseRecordCounts::forgotten_internal_memories,
     "SELECT COUNT(*) FROM internal_memory_records WHERE forgotten_at_ms IS NOT NULL"},
    {&DatabaseRecordCounts::mutations, "SELECT COUNT(*) FROM data_mutations"},
}};

constexpr const char* kRecentSessions =
    "SELECT s.session_id,s.title_source,COUNT(m.message_id),s.updated_at_ms\n"
    "                 FROM chat_sessions s LEFT JOIN chat_messages m ON m.session_id=s.session_id\n"
    "                 GROUP BY s.session_id,s.title_source,s.updated_at_ms\n"
    "                 ORDER BY s.updated_at_ms DESC LIMIT 10";
constexpr const char* kRecentFactSets =
    "SELECT fact_set_json,fact_set_digest FROM trusted_fact_sets\n"
    "                 ORDER BY created_at_ms DESC,fact_set_id LIMIT 5";
constexpr const char* kRecentMutations =
    "SELECT operation_id,operation,entity_kind,result_digest,committed_at_ms\n"
    "                 FROM data_mutations ORDER BY committed_at_ms DESC LIMIT 20";

struct SchemaRow {
  std::uint16_t version = 0;
  std::string source_baseline;
};

SqlResult<SchemaRow> schema_row(const Statement& row) {
  SqlResult<std::uint64_t> version = row.column_u64(0);
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(SqlError::conversion(0, "u16", "integer out of range"));
  }
  SqlResult<std::string> baseline = row.column_text(1);
  if (!baseline) return std::unexpected(std::move(baseline.error()));
  return SchemaRow{static_cast<std::uint16_t>(*version), std::move(*baseline)};
}

SqlResult<launch::SanitizedSessionSummary> session_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::uint64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [session_id, title_source, messages, updated_at] = *columns;
  return launch::SanitizedSessionSummary{foundation::sha256_hex(session_id),
                                         std::move(title_source), messages, updated_at};
}

SqlResult<launch::SanitizedMutationSummary> mutation_row(const Statement& row) {
  auto columns =
      read_columns<std::string, std::string, std::string, std::string, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [operation_id, operation, entity_kind, result_digest, committed_at] = *columns;
  return launch::SanitizedMutationSummary{foundation::sha256_hex(operation_id),
                                          std::move(operation), std::move(entity_kind),
                                          std::move(result_digest), committed_at};
}

struct StoredFactSet {
  std::string json;
  std::string digest;
};

SqlResult<StoredFactSet> fact_set_row(const Statement& row) {
  return read_record<StoredFactSet>(row, &StoredFactSet::json, &StoredFactSet::digest);
}

std::expected<DatabaseRecordCounts, NativeDataError> count_rows(Connection& connection) {
  DatabaseRecordCounts counts;
  for (const CountedTable& table : kCountedTables) {
    SqlResult<std::uint64_t> count = query_single_row(
        connection, table.statement, [](const Statement& row) { return row.column_u64(0); });
    if (!count) return std::unexpected(count.error().storage());
    counts.*table.counter = *count;
  }
  return counts;
}

std::expected<launch::DatabaseDiagnosticDump, NativeDataError> dump_on(
    Connection& connection, const FactSetSummarizer& summarize_fact_set) {
  SqlResult<SchemaRow> schema = query_single_row(
      connection, "SELECT schema_version,source_baseline FROM zelk2_schema WHERE singleton=1",
      schema_row);
  if (!schema) {
    if (schema.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::storage("the schema row is missing"));
    }
    return std::unexpected(schema.error().storage());
  }
  auto counts = count_rows(connection);
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto sessions = query_rows(connection, kRecentSessions, session_row);
  if (!sessions) return std::unexpected(sessions.error().storage());
  auto stored_sets = query_rows(connection, kRecentFactSets, fact_set_row);
  if (!stored_sets) return std::unexpected(stored_sets.error().storage());
  std::vector<launch::SanitizedFactSetSummary> fact_sets;
  for (const StoredFactSet& stored : *stored_sets) {
    if (!summarize_fact_set) {
      return std::unexpected(
          NativeDataError::storage("trusted fact sets cannot be summarised in this build"));
    }
    auto summary = summarize_fact_set(stored.json, stored.digest);
    if (!summary) return std::unexpected(std::move(summary.error()));
    fact_sets.push_back(std::move(*summary));
  }
  auto mutations = query_rows(connection, kRecentMutations, mutation_row);
  if (!mutations) return std::unexpected(mutations.error().storage());
  return launch::finish_database_dump(true, std::move(schema->source_baseline), true,
                                      schema->version, *counts, std::move(*sessions),
                                      std::move(fact_sets), std::move(*mutations));
}

}  // namespace

std::expected<launch::DatabaseDiagnosticDump, NativeDataError> sanitized_diagnostic_dump(
    const DataStore& store, const FactSetSummarizer& summarize_fact_set) {
  return with_connection(store, [&summarize_fact_set](Connection& connection) {
    return dump_on(connection, summarize_fact_set);
  });
}

}  // namespace vask::data::store
