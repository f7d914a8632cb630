#include "data/store/providers/connection_listing.hpp"

#include <string>
#include <utility>

#include "data/decode_json.hpp"
#include "data/enumerations.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

namespace {

constexpr const char* kListConnections =
    "SELECT connection_id,kind,manifest_id,display_name,account_label,connection_state,"
    "account_binding_digest,granted_capability_ids_json,last_verified_at_ms,last_error_code,"
    "updated_at_ms\n"
    "                 FROM connections WHERE connection_state!='disconnected' "
    "ORDER BY updated_at_ms DESC,connection_id";

// A value that read from its column but not into its record: a conversion error of the column.
SqlError parse_failure(int column, const NativeDataError& error) {
  return SqlError::conversion(column, "text", error.diagnostic);
}

}  // namespace

SqlResult<ConnectionRecord> connection_row(const Statement& row) {
  ConnectionRecord record;
  SqlResult<std::string> id = row.column_text(0);
  if (!id) return std::unexpected(std::move(id.error()));
  record.connection_id = std::move(*id);

  SqlResult<std::string> kind = row.column_text(1);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto parsed_kind = parse_connection_kind(*kind);
  if (!parsed_kind) return std::unexpected(parse_failure(1, parsed_kind.error()));
  record.kind = *parsed_kind;

  SqlResult<std::string> manifest_id = row.column_text(2);
  if (!manifest_id) return std::unexpected(std::move(manifest_id.error()));
  record.manifest_id = std::move(*manifest_id);

  SqlResult<std::string> display_name = row.column_text(3);
  if (!display_name) return std::unexpected(std::move(display_name.error()));
  record.display_name = std::move(*display_name);

  SqlResult<std::optional<std::string>> account_label = row.column_optional_text(4);
  if (!account_label) return std::unexpected(std::move(account_label.error()));
  record.account_label = std::move(*account_label);

  SqlResult<std::string> state = row.column_text(5);
  if (!state) return std::unexpected(std::move(state.error()));
  auto parsed_state = parse_connection_state(*state);
  if (!parsed_state) return std::unexpected(parse_failure(5, parsed_state.error()));
  record.connection_state = *parsed_state;

  SqlResult<std::optional<std::string>> binding_digest = row.column_optional_text(6);
  if (!binding_digest) return std::unexpected(std::move(binding_digest.error()));
  record.account_binding_digest = std::move(*binding_digest);

  SqlResult<std::string> capabilities = row.column_text(7);
  if (!capabilities) return std::unexpected(std::move(capabilities.error()));
  auto capability_ids = decode_json<std::vector<std::string>>(*capabilities, "connection",
                                                               "grantedCapabilityIds");
  if (!capability_ids) return std::unexpected(parse_failure(7, capability_ids.error()));
  record.granted_capability_ids = std::move(*capability_ids);

  SqlResult<std::optional<std::int64_t>> verified_at = row.column_optional_i64(8);
  if (!verified_at) return std::unexpected(std::move(verified_at.error()));
  record.last_verified_at_ms = *verified_at;

  SqlResult<std::optional<std::string>> error_code = row.column_optional_text(9);
  if (!error_code) return std::unexpected(std::move(error_code.error()));
  record.last_error_code = std::move(*error_code);

  SqlResult<std::int64_t> updated_at = row.column_i64(10);
  if (!updated_at) return std::unexpected(std::move(updated_at.error()));
  record.updated_at_ms = *updated_at;
  return record;
}

std::expected<std::vector<ConnectionRecord>, NativeDataError> list_connections(
    const DataStore& store) {
  std::expected<Connection, NativeDataError> connection = open_store_connection(store);
  if (!connection) return std::unexpected(std::move(connection.error()));
  SqlResult<Statement> statement = connection->prepare(kListConnections);
  if (!statement) return std::unexpected(statement.error().storage());
  SqlResult<std::vector<ConnectionRecord>> rows = read_rows(*statement, connection_row);
  if (!rows) return std::unexpected(rows.error().storage());
  return std::move(*rows);
}

}  // namespace vask::data::store
