#include "data/store/sql/schema.hpp"

#include <optional>
#include <string>
#include <utility>

#include "data/store/sql/internal/schema_migrations.hpp"
#include "data/store/sql/internal/schema_script.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

using Outcome = std::expected<void, NativeDataError>;

struct VersionRow {
  std::int64_t version = 0;
  std::string baseline;
};

// The singleton version row, or nothing when the table holds no row.
std::expected<std::optional<VersionRow>, NativeDataError> read_version_row(Connection& connection) {
  SqlResult<VersionRow> row = query_single_row(
      connection, "SELECT schema_version,source_baseline FROM zelk2_schema WHERE singleton=1",
      [](const Statement& stored) {
        return read_record<VersionRow>(stored, &VersionRow::version, &VersionRow::baseline);
      });
  if (!row) {
    if (row.error().kind == SqlErrorKind::no_row) return std::nullopt;
    return std::unexpected(row.error().storage());
  }
  if (row->version < 0 || row->version > 65535) {
    return std::unexpected(NativeDataError::storage(
        "zelk2_schema.schema_version is outside the unsigned 16-bit range"));
  }
  return std::move(*row);
}

Outcome require_supported(const VersionRow& row) {
  if (row.version == kSchemaVersion && row.baseline == kSourceBaseline) return {};
  return std::unexpected(
      NativeDataError::make(kDataSchemaUnsupported, kSchemaUnsupportedDiagnostic));
}

// Reads only. A file without the version table, or with its row not yet seeded, is accepted:
// the script creates or seeds it next.
Outcome check_version_before_script(Connection& connection) {
  SqlResult<std::int64_t> present = query_single_row(
      connection,
      "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='zelk2_schema')",
      [](const Statement& row) { return row.column_i64(0); });
  if (!present) return std::unexpected(present.error().storage());
  if (*present == 0) return {};
  auto version = read_version_row(connection);
  if (!version) return std::unexpected(version.error());
  if (!version->has_value()) return {};
  return require_supported(**version);
}

}  // namespace

std::expected<void, NativeDataError> prepare_schema(Connection& connection, std::int64_t now_ms) {
  if (auto checked = check_version_before_script(connection); !checked) return checked;
  if (auto applied = apply_schema_script(connection); !applied) return applied;
  return run_column_migrations(connection, now_ms);
}

std::expected<void, NativeDataError> verify_schema(Connection& connection) {
  auto version = read_version_row(connection);
  if (!version) return std::unexpected(version.error());
  if (!version->has_value()) {
    return std::unexpected(NativeDataError::storage("zelk2_schema holds no version row"));
  }
  if (auto supported = require_supported(**version); !supported) return supported;
  SqlResult<std::string> integrity =
      query_single_row(connection, "PRAGMA integrity_check",
                       [](const Statement& row) { return row.column_text(0); });
  if (!integrity) return std::unexpected(integrity.error().storage());
  if (*integrity == "ok") return {};
  return std::unexpected(NativeDataError::make(kDataIntegrityFailed, *integrity));
}

}  // namespace vask::data::store
