// Establishing and checking the encrypted store's one schema on the opening connection. The
// version row is read before anything writes, so a database of another schema version or
// baseline is refused untouched; the script and the column migrations follow; the final check
// runs the version test again together with SQLite's integrity check.
//
// The opening calls, in this order, on one connection:
//   1. open and key the connection (key batch, busy timeout, probe);
//   2. prepare_schema(connection, now_ms);
//   3. seed the built-in assistant agent and bind chats that have none;
//   4. make the database file private (0600);
//   5. verify_schema(connection);
//   6. close the connection.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// The only schema this build reads and writes, and the baseline text its version row carries.
inline constexpr std::int64_t kSchemaVersion = 1;
inline constexpr std::string_view kSourceBaseline =
    "vask-zelk1-v0.1.12-5e0a7c3b91d24f68a0c7e2b4d9f1386c72ab40e9";
static_assert(kSourceBaseline.size() == 59);

inline constexpr std::string_view kDataSchemaUnsupported = "data_schema_unsupported";
inline constexpr std::string_view kSchemaUnsupportedDiagnostic =
    "data store schema or source baseline does not match Zelk 2";
inline constexpr std::string_view kDataIntegrityFailed = "data_integrity_failed";

// Brings `connection` to the current schema: reads the version row first (absent on a new file, or
// empty after an opening that stopped before its seed: both accepted), then runs the schema
// script and the column migrations, which stamp the creation time with `now_ms`.
// Requires: `connection` is open and keyed, outside a transaction; `now_ms` is the current Unix
// time in milliseconds, not negative.
// Fails with "data_schema_unsupported" when the stored row is not version 1 with the expected
// baseline; nothing has been written then. Otherwise fails with "data_storage_failed" and the
// database's text; steps already done stay applied.
std::expected<void, NativeDataError> prepare_schema(Connection& connection, std::int64_t now_ms);

// The last check of the opening: the version row must exist and be version 1 with the expected
// baseline ("data_schema_unsupported" otherwise), and "PRAGMA integrity_check" must answer "ok"
// ("data_integrity_failed" with its first row as diagnostic otherwise). A missing row, a version
// outside 0 to 65535 or any database failure is "data_storage_failed". Only reads.
std::expected<void, NativeDataError> verify_schema(Connection& connection);

}  // namespace vask::data::store
