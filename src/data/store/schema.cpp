#include "data/store/schema.hpp"

#include <optional>
#include <string>
#include <utility>

#include "data/store/schema_migrations.hpp"
#include "data/store/schema_script.hpp"
#include "data/store/schema_sql.hpp"

namespace vask::data::store {
namespace {

using schema_sql::Outcome;
using schema_sql::Statement;

struct VersionRow {
  std::int64_t version = 0;
  std::string baseline;
};

// The singleton version row, or nothing when the table holds no row.
std::expected<std::optional<VersionRow>, NativeDataError> read_version_row(sqlite3* db) {
  auto query = Statement::prepare(
      db, "SELECT schema_version,source_baseline FROM zelk2_schema WHERE singleton=1");
  if (!query) return std::unexpected(query.error());
  auto row = query->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  auto version = query->integer_column(0);
  if (!version) return std::unexpected(version.error());
  if (*version < 0 || *version > 65535) {
    return std::unexpected(NativeDataError::storage(
        "zelk2_schema.schema_version is outside the unsigned 16-bit range"));
  }
  auto baseline = query->text_column(1);
  if (!baseline) return std::unexpected(baseline.error());
  return VersionRow{*version, std::move(*baseline)};
}

Outcome require_supported(const VersionRow& row) {
  if (row.version == kSchemaVersion && row.baseline == kSourceBaseline) return {};
  return std::unexpected(
      NativeDataError::make(kDataSchemaUnsupported, kSchemaUnsupportedDiagnostic));
}

// Reads only. A file without the version table, or with its row not yet seeded, is accepted:
// the script creates or seeds it next.
Outcome check_version_before_script(sqlite3* db) {
  auto present = schema_sql::single_integer(
      db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='zelk2_schema')");
  if (!present) return std::unexpected(present.error());
  if (*present == 0) return {};
  auto version = read_version_row(db);
  if (!version) return std::unexpected(version.error());
  if (!version->has_value()) return {};
  return require_supported(**version);
}

}  // namespace

std::expected<void, NativeDataError> prepare_schema(sqlite3* db, std::int64_t now_ms) {
  if (auto checked = check_version_before_script(db); !checked) return checked;
  if (auto applied = apply_schema_script(db); !applied) return applied;
  return run_column_migrations(db, now_ms);
}

std::expected<void, NativeDataError> verify_schema(sqlite3* db) {
  auto version = read_version_row(db);
  if (!version) return std::unexpected(version.error());
  if (!version->has_value()) {
    return std::unexpected(NativeDataError::storage("zelk2_schema holds no version row"));
  }
  if (auto supported = require_supported(**version); !supported) return supported;
  auto integrity = schema_sql::single_text(db, "PRAGMA integrity_check");
  if (!integrity) return std::unexpected(integrity.error());
  if (*integrity == "ok") return {};
  return std::unexpected(NativeDataError::make(kDataIntegrityFailed, *integrity));
}

}  // namespace vask::data::store
