#include "data/store/profile/security_store.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <utility>

#include "data/store/internal/store_connection.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/profile/profile_store.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/json.hpp"

namespace vask::data::store {

namespace {

constexpr const char* kSelectSecurity =
    "SELECT air_gap_mode,updated_at_ms FROM enterprise_security_settings WHERE singleton=1";
constexpr const char* kUpdateSecurity =
    "UPDATE enterprise_security_settings SET air_gap_mode=?1,updated_at_ms=?2 WHERE singleton=1";
constexpr const char* kSelectClientId =
    "SELECT client_id FROM anonymous_telemetry_preferences WHERE singleton=1";
constexpr const char* kInsertClientId =
    "INSERT OR IGNORE INTO anonymous_telemetry_preferences(singleton,client_id) VALUES(1,?1)";

NativeDataError telemetry_lock_failed() {
  return NativeDataError::make(kTelemetryStateFailed, kTelemetryLockDiagnostic);
}

SqlResult<EnterpriseSecurityStatus> security_row(const Statement& row) {
  auto columns = read_columns<std::int64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  const auto [flag, updated_at] = *columns;
  return security_status(flag != 0, updated_at);
}

// A version-4 UUID from the cryptographic random source, in its 36-character text form.
std::expected<std::string, NativeDataError> new_client_id() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return std::unexpected(NativeDataError::storage("the random source failed"));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

SqlResult<std::optional<std::string>> stored_client_id(Connection& connection) {
  SqlResult<std::string> id = query_single_row(
      connection, kSelectClientId, [](const Statement& row) { return row.column_text(0); });
  if (id) return std::optional<std::string>(std::move(*id));
  if (id.error().kind == SqlErrorKind::no_row) return std::optional<std::string>();
  return std::unexpected(std::move(id.error()));
}

}  // namespace

EnterpriseSecurityStatus security_status(bool air_gap_mode, std::int64_t updated_at_ms) {
  EnterpriseSecurityStatus status;
  status.air_gap_mode = air_gap_mode;
  status.cloud_transports_blocked = air_gap_mode;
  status.web_search_blocked = air_gap_mode;
  status.remote_integrations_blocked = air_gap_mode;
  status.routing_target = air_gap_mode ? "ActiveOnDevice" : "Automatic";
  status.updated_at_ms = updated_at_ms;
  return status;
}

MutationOutcome<EnterpriseSecurityStatus> save_air_gap_mode(const DataStore& store,
                                                            const SetAirGapModeRequest& request) {
  NormalizedText operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  foundation::Json value = foundation::Json::object();
  value["enabled"] = request.enabled;
  const bool enabled = request.enabled;
  return mutate_existing<EnterpriseSecurityStatus>(
      store, *operation_id, "enterprise_security.air_gap.set", kSecurityEntityKind,
      "enterprise_security", value,
      [enabled](const MutationContext& context)
          -> std::expected<EnterpriseSecurityStatus, NativeDataError> {
        const std::int64_t flag = enabled ? 1 : 0;
        if (auto updated = update_one(context.connection, kUpdateSecurity, kSecurityEntityKind,
                                      flag, context.now_ms);
            !updated) {
          return std::unexpected(std::move(updated.error()));
        }
        return security_status(enabled, context.now_ms);
      });
}

std::expected<EnterpriseSecurityStatus, NativeDataError> get_enterprise_security_status(
    const DataStore& store) {
  return with_connection(
      store,
      [](Connection& connection) -> std::expected<EnterpriseSecurityStatus, NativeDataError> {
        SqlResult<EnterpriseSecurityStatus> status =
            query_single_row(connection, kSelectSecurity, security_row);
        if (status) return *status;
        if (status.error().kind == SqlErrorKind::no_row) {
          return std::unexpected(NativeDataError::not_found(kSecurityEntityKind));
        }
        return std::unexpected(status.error().storage());
      });
}

std::expected<ProfileSettings, NativeDataError> set_analytics_enabled(const DataStore& store,
                                                                      bool enabled) {
  // Declared first so that the lock is released after the connection.
  auto guard = store.telemetry_lock().lock();
  if (!guard) return std::unexpected(telemetry_lock_failed());
  std::expected<Connection, NativeDataError> connection = open_store_connection(store);
  if (!connection) return std::unexpected(std::move(connection.error()));
  {
    SqlResult<Transaction> transaction = Transaction::begin(*connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    SqlResult<Statement> update =
        connection->prepare("UPDATE analytics_consent SET analytics_enabled=?1 WHERE singleton=1");
    SqlStatus ran = update ? update->bind_all(std::int64_t{enabled ? 1 : 0})
                           : SqlStatus(std::unexpected(update.error()));
    if (ran) ran = update->execute();
    if (ran && !enabled)
      ran = connection->execute_batch("DELETE FROM anonymous_telemetry_preferences");
    if (ran) ran = transaction->commit();
    if (!ran) return std::unexpected(ran.error().storage());
  }
  return select_profile_settings(*connection);
}

std::expected<bool, NativeDataError> analytics_consent(Connection& connection) {
  SqlResult<std::int64_t> flag = query_single_row(
      connection, "SELECT analytics_enabled FROM analytics_consent WHERE singleton=1",
      [](const Statement& row) { return row.column_i64(0); });
  if (flag) return *flag != 0;
  if (flag.error().kind == SqlErrorKind::no_row) return false;
  return std::unexpected(flag.error().storage());
}

std::expected<std::optional<std::string>, NativeDataError> anonymous_telemetry_client_id(
    const DataStore& store) {
  auto guard = store.telemetry_lock().lock();
  if (!guard) return std::unexpected(telemetry_lock_failed());
  return with_connection(
      store,
      [](Connection& connection) -> std::expected<std::optional<std::string>, NativeDataError> {
        std::expected<bool, NativeDataError> consent = analytics_consent(connection);
        if (!consent) return std::unexpected(std::move(consent.error()));
        if (!*consent) return std::optional<std::string>();
        SqlResult<std::optional<std::string>> stored = stored_client_id(connection);
        if (!stored) return std::unexpected(stored.error().storage());
        if (*stored) return std::move(*stored);
        std::expected<std::string, NativeDataError> fresh = new_client_id();
        if (!fresh) return std::unexpected(std::move(fresh.error()));
        SqlResult<Statement> insert = connection.prepare(kInsertClientId);
        SqlStatus ran =
            insert ? insert->bind_all(*fresh) : SqlStatus(std::unexpected(insert.error()));
        if (ran) ran = insert->execute();
        if (!ran) return std::unexpected(ran.error().storage());
        stored = stored_client_id(connection);
        if (!stored) return std::unexpected(stored.error().storage());
        if (!*stored) return std::unexpected(NativeDataError::storage("client id was not stored"));
        return std::move(*stored);
      });
}

}  // namespace vask::data::store
