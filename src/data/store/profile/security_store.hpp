// The installation's security and consent state: air-gap mode (switched through the mutation
// journal), the analytics consent flag, and the anonymous telemetry client id that exists only
// while analytics is on. The process-wide air-gap flag and its event belong to the callers.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/profile_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

inline constexpr std::string_view kSecurityEntityKind = "enterprise_security_settings";
inline constexpr std::string_view kTelemetryStateFailed = "telemetry_state_failed";
inline constexpr std::string_view kTelemetryLockDiagnostic = "Analytics preference unavailable";

// The status derived from the stored flag: the three blocked flags equal it, the routing target
// is "ActiveOnDevice" when it is on and "Automatic" when it is off.
EnterpriseSecurityStatus security_status(bool air_gap_mode, std::int64_t updated_at_ms);

// Stores the requested flag with the commit time under the journal
// ("enterprise_security.air_gap.set", entity "enterprise_security"), even when it equals the stored
// one. The request value is
// {"enabled": <flag>}, so the same operation id with the other flag is "data_operation_conflict".
// Errors: the operation id's, the journal's, "data_not_found" without the security row.
MutationOutcome<EnterpriseSecurityStatus> save_air_gap_mode(const DataStore& store,
                                                            const SetAirGapModeRequest& request);

// The stored status, read on a connection of its own without a lock. "data_not_found" without the
// security row; "data_storage_failed" for a database or conversion failure.
std::expected<EnterpriseSecurityStatus, NativeDataError> get_enterprise_security_status(
    const DataStore& store);

// Stores the consent under the telemetry lock in one transaction; turning it off also forgets the
// client id. Returns the profile read afterwards (its updatedAtMs is untouched). No journal row.
// Errors: "telemetry_state_failed" when the telemetry lock is broken; the connection's error;
// "data_storage_failed" (nothing changed then).
std::expected<ProfileSettings, NativeDataError> set_analytics_enabled(const DataStore& store,
                                                                      bool enabled);

// The consent read on `connection`; a missing consent row reads as false.
// "data_storage_failed" for a database or conversion failure.
std::expected<bool, NativeDataError> analytics_consent(Connection& connection);

// The installation's random client id (a version-4 UUID, 36 characters), created on the first
// request made while analytics is on; nullopt while analytics is off, and nothing is created
// then. Holds the telemetry lock, so no id is created after an opt-out has committed.
// Errors: "telemetry_state_failed" for a broken telemetry lock; the connection's error;
// "data_storage_failed".
std::expected<std::optional<std::string>, NativeDataError> anonymous_telemetry_client_id(
    const DataStore& store);

}  // namespace vask::data::store
