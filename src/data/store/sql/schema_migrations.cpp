#include "data/store/sql/internal/schema_migrations.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/store/projects/project_document_index.hpp"
#include "data/store/sql/internal/schema_fragments.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

using Outcome = std::expected<void, NativeDataError>;

Outcome storage_outcome(SqlStatus status) {
  if (!status) return std::unexpected(status.error().storage());
  return {};
}

Outcome execute_batch(Connection& connection, const char* sql) {
  return storage_outcome(connection.execute_batch(sql));
}

// The text of the first column of the first row of `sql`; no row is a failure.
std::expected<std::string, NativeDataError> single_text(Connection& connection,
                                                        std::string_view sql) {
  SqlResult<std::string> text =
      query_single_row(connection, sql, [](const Statement& row) { return row.column_text(0); });
  if (text) return std::move(*text);
  if (text.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::storage("no row from " + std::string(sql)));
  }
  return std::unexpected(text.error().storage());
}

// The live column names of `table`, in table order.
// Requires: `table` is a fixed table name, never user input.
std::expected<std::vector<std::string>, NativeDataError> column_names(Connection& connection,
                                                                      std::string_view table) {
  SqlResult<Statement> statement =
      connection.prepare("SELECT name FROM pragma_table_info('" + std::string(table) + "')");
  if (!statement) return std::unexpected(statement.error().storage());
  auto names = read_rows(*statement, [](const Statement& row) { return row.column_text(0); });
  if (!names) return std::unexpected(names.error().storage());
  return std::move(*names);
}

bool has_column(const std::vector<std::string>& names, std::string_view column) {
  return std::ranges::find(names, column) != names.end();
}

// Adds a column with `alter` unless the live column list of `table` already names it.
Outcome add_column_if_missing(Connection& connection, std::string_view table,
                              std::string_view column, const char* alter) {
  auto names = column_names(connection, table);
  if (!names) return std::unexpected(names.error());
  if (has_column(*names, column)) return {};
  return execute_batch(connection, alter);
}

Outcome ensure_agent_avatar_tone_column(Connection& connection) {
  auto names = column_names(connection, "agents");
  if (!names) return std::unexpected(names.error());
  if (has_column(*names, "avatar_tone")) return {};
  return execute_batch(
      connection,
      "ALTER TABLE agents ADD COLUMN avatar_tone INTEGER CHECK (avatar_tone IS NULL OR "
      "avatar_tone BETWEEN 0 AND 5)");
}

// The column and its back-fill commit together, so a failed back-fill cannot leave user-named
// chats marked as automatically named with no later start to repair them.
Outcome ensure_chat_session_custom_name_column(Connection& connection) {
  auto names = column_names(connection, "chat_sessions");
  if (!names) return std::unexpected(names.error());
  if (has_column(*names, "custom_name")) return {};
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  if (auto added =
          execute_batch(connection,
                        "ALTER TABLE chat_sessions ADD COLUMN custom_name INTEGER NOT NULL "
                        "DEFAULT 0 CHECK (custom_name IN (0, 1))");
      !added) {
    return added;
  }
  if (auto filled = execute_batch(
          connection,
          "UPDATE chat_sessions SET custom_name=1 WHERE title_source='user' AND trim(title)<>''");
      !filled) {
    return filled;
  }
  return storage_outcome(transaction->commit());
}

Outcome ensure_chat_session_context_limit_column(Connection& connection) {
  return add_column_if_missing(
      connection, "chat_sessions", "context_limit_tokens",
      "ALTER TABLE chat_sessions ADD COLUMN context_limit_tokens INTEGER CHECK "
      "(context_limit_tokens IS NULL OR context_limit_tokens BETWEEN 2048 AND 2000000)");
}

Outcome ensure_local_mcp_launch_arguments_column(Connection& connection) {
  return add_column_if_missing(
      connection, "local_mcp_servers", "launch_arguments_json",
      "ALTER TABLE local_mcp_servers ADD COLUMN launch_arguments_json TEXT NOT NULL DEFAULT '[]' "
      "CHECK (json_valid(launch_arguments_json))");
}

Outcome ensure_chat_attachment_document_metadata_column(Connection& connection) {
  return add_column_if_missing(
      connection, "chat_attachments", "document_metadata_json",
      "ALTER TABLE chat_attachments ADD COLUMN document_metadata_json TEXT CHECK "
      "(document_metadata_json IS NULL OR json_valid(document_metadata_json))");
}

// Both columns are tested against one read of the column list and added independently.
Outcome ensure_workflow_routine_watchdog_columns(Connection& connection) {
  auto names = column_names(connection, "workflow_routines");
  if (!names) return std::unexpected(names.error());
  if (!has_column(*names, "watchdog_condition_json")) {
    if (auto added = execute_batch(
            connection,
            "ALTER TABLE workflow_routines ADD COLUMN watchdog_condition_json TEXT CHECK "
            "(watchdog_condition_json IS NULL OR json_valid(watchdog_condition_json))");
        !added) {
      return added;
    }
  }
  if (!has_column(*names, "watchdog_state_json")) {
    return execute_batch(connection,
                         "ALTER TABLE workflow_routines ADD COLUMN watchdog_state_json TEXT CHECK "
                         "(watchdog_state_json IS NULL OR json_valid(watchdog_state_json))");
  }
  return {};
}

// The chunk figures are derived rows: an older table without the chunk ids or semantic square
// sums is dropped and made again empty, and the index check that follows rebuilds its rows.
Outcome ensure_chunk_figures_columns(Connection& connection) {
  auto names = column_names(connection, "project_document_chunk_figures");
  if (!names) return std::unexpected(names.error());
  if (has_column(*names, "chunk_id") && has_column(*names, "document_id") &&
      has_column(*names, "semantic_square_sum")) {
    return {};
  }
  if (auto dropped = execute_batch(connection, "DROP TABLE project_document_chunk_figures");
      !dropped) {
    return dropped;
  }
  return execute_batch(connection,
                       std::string(schema_fragments::project_chunk_index_tables()).c_str());
}

Outcome ensure_schedule_timezone_column(Connection& connection) {
  return add_column_if_missing(
      connection, "schedules", "timezone",
      "ALTER TABLE schedules ADD COLUMN timezone TEXT NOT NULL DEFAULT 'local' CHECK "
      "(length(trim(timezone)) BETWEEN 1 AND 80)");
}

// Runs `rebuild` in one write transaction; on failure the transaction rolls back.
Outcome rebuild_in_transaction(Connection& connection, const char* rebuild) {
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  if (auto rebuilt = execute_batch(connection, rebuild); !rebuilt) return rebuilt;
  return storage_outcome(transaction->commit());
}

// The table rebuilt with the column list the schema script gives profile_settings.
// "light" was renamed "creme"; any value outside the current palette falls back to "cool".
std::string profile_appearance_rebuild() {
  return "\nDROP TABLE IF EXISTS profile_settings_sprint_28;\n"
         "CREATE TABLE profile_settings_sprint_28 " +
         std::string(schema_fragments::profile_settings_columns()) + R"sql(;
INSERT INTO profile_settings_sprint_28 (singleton,schema_version,display_name,locale_id,appearance,cloud_permitted,
default_provider_id,default_model_id,updated_at_ms)
SELECT singleton,schema_version,display_name,locale_id,
CASE appearance
WHEN 'light' THEN 'creme'
WHEN 'creme' THEN 'creme'
WHEN 'dark' THEN 'dark'
WHEN 'system' THEN 'system'
ELSE 'cool'
END,
cloud_permitted,default_provider_id,default_model_id,updated_at_ms
FROM profile_settings;
DROP TABLE profile_settings;
ALTER TABLE profile_settings_sprint_28 RENAME TO profile_settings;
)sql";
}

Outcome ensure_profile_appearance_palette(Connection& connection) {
  auto definition = single_text(
      connection, "SELECT sql FROM sqlite_master WHERE type='table' AND name='profile_settings'");
  if (!definition) return std::unexpected(definition.error());
  if (definition->contains("'cool'") && definition->contains("'creme'")) return {};
  return rebuild_in_transaction(connection, profile_appearance_rebuild().c_str());
}

// Moves the documents into the widened table. Dropping the old table cascades into the chunks,
// so they wait in a temporary table meanwhile.
constexpr char kProjectDocumentsMove[] = R"sql(
INSERT INTO project_documents_text_formats SELECT * FROM project_documents;
CREATE TEMP TABLE project_chunks_text_backup AS SELECT * FROM project_document_chunks;
DROP TABLE project_documents;
ALTER TABLE project_documents_text_formats RENAME TO project_documents;
INSERT INTO project_document_chunks SELECT * FROM project_chunks_text_backup;
DROP TABLE project_chunks_text_backup;
CREATE INDEX idx_project_documents_project ON project_documents(project_id, updated_at_ms DESC);
)sql";

// The stored definition with its first table name changed and every 'csv' widened.
std::string widened_project_documents_definition(std::string definition) {
  constexpr std::string_view kName = "project_documents";
  if (const auto at = definition.find(kName); at != std::string::npos) {
    definition.replace(at, kName.size(), "project_documents_text_formats");
  }
  constexpr std::string_view kCsv = "'csv'";
  constexpr std::string_view kWidened = "'csv','markdown','text'";
  for (auto at = definition.find(kCsv); at != std::string::npos;
       at = definition.find(kCsv, at + kWidened.size())) {
    definition.replace(at, kCsv.size(), kWidened);
  }
  return definition;
}

Outcome ensure_project_text_formats(Connection& connection) {
  auto definition = single_text(
      connection, "SELECT sql FROM sqlite_master WHERE type='table' AND name='project_documents'");
  if (!definition) return std::unexpected(definition.error());
  if (definition->contains("'markdown'") && definition->contains("'text'")) return {};
  const std::string widened = widened_project_documents_definition(std::move(*definition));
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  if (auto created = execute_batch(connection, widened.c_str()); !created) return created;
  if (auto moved = execute_batch(connection, kProjectDocumentsMove); !moved) return moved;
  // The moved chunk rows were deleted and inserted again, so their index rows are rebuilt.
  if (auto indexed = rebuild_project_document_index(connection); !indexed) return indexed;
  return storage_outcome(transaction->commit());
}

Outcome stamp_schema_creation_time(Connection& connection, std::int64_t now_ms) {
  SqlResult<Statement> update = connection.prepare(
      "UPDATE zelk2_schema SET created_at_ms=?1 WHERE singleton=1 AND created_at_ms=0");
  if (!update) return std::unexpected(update.error().storage());
  SqlStatus ran = update->bind_all(now_ms);
  if (ran) ran = update->execute();
  return storage_outcome(std::move(ran));
}

}  // namespace

std::expected<void, NativeDataError> run_column_migrations(Connection& connection,
                                                           std::int64_t now_ms) {
  using Step = Outcome (*)(Connection&);
  constexpr Step kSteps[] = {
      ensure_agent_avatar_tone_column,
      ensure_chat_session_custom_name_column,
      ensure_chat_session_context_limit_column,
      ensure_local_mcp_launch_arguments_column,
      ensure_chat_attachment_document_metadata_column,
      ensure_workflow_routine_watchdog_columns,
      ensure_schedule_timezone_column,
      ensure_profile_appearance_palette,
      ensure_chunk_figures_columns,
      ensure_project_text_formats,
      ensure_project_document_index,
  };
  for (Step step : kSteps) {
    if (auto done = step(connection); !done) return done;
  }
  return stamp_schema_creation_time(connection, now_ms);
}

}  // namespace vask::data::store
