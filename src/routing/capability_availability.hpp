// Whether each capability a turn plan requires could run at one moment, dimension by dimension,
// with the failure code and remedy of the first failing dimension; and the snapshot that gathers
// these records with the manifest digest, the observation time and a validity window.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::routing {

enum class CapabilityAvailabilityState { ready, not_required, unavailable, unknown, stale };

constexpr auto enum_texts(CapabilityAvailabilityState) {
  using enum CapabilityAvailabilityState;
  return std::to_array<foundation::EnumText<CapabilityAvailabilityState>>(
      {{ready, "ready"}, {not_required, "not_required"}, {unavailable, "unavailable"},
       {unknown, "unknown"}, {stale, "stale"}});
}

enum class CapabilityRemediation {
  restart_application, review_macos_permission, connect_provider, check_network, disable_air_gap
};

constexpr auto enum_texts(CapabilityRemediation) {
  using enum CapabilityRemediation;
  return std::to_array<foundation::EnumText<CapabilityRemediation>>(
      {{restart_application, "restart_application"},
       {review_macos_permission, "review_macos_permission"},
       {connect_provider, "connect_provider"},
       {check_network, "check_network"},
       {disable_air_gap, "disable_air_gap"}});
}

struct CapabilityAvailabilityRecord {
  std::string capability_id;
  CapabilityAvailabilityState manifest_registration = CapabilityAvailabilityState::ready;
  CapabilityAvailabilityState resource_resolver = CapabilityAvailabilityState::ready;
  CapabilityAvailabilityState native_executor = CapabilityAvailabilityState::ready;
  CapabilityAvailabilityState permission = CapabilityAvailabilityState::ready;
  CapabilityAvailabilityState provider = CapabilityAvailabilityState::ready;
  CapabilityAvailabilityState network = CapabilityAvailabilityState::ready;
  CapabilityAvailabilityState policy = CapabilityAvailabilityState::ready;
  std::optional<std::string> failure_code;
  std::optional<CapabilityRemediation> safe_remediation;

  friend bool operator==(const CapabilityAvailabilityRecord&,
                         const CapabilityAvailabilityRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CapabilityAvailabilityRecord;
    return closed_record("CapabilityAvailabilityRecord",
                         required(&T::capability_id, "capabilityId"),
                         required(&T::manifest_registration, "manifestRegistration"),
                         required(&T::resource_resolver, "resourceResolver"),
                         required(&T::native_executor, "nativeExecutor"),
                         required(&T::permission, "permission"),
                         required(&T::provider, "provider"), required(&T::network, "network"),
                         required(&T::policy, "policy"),
                         optional(&T::failure_code, "failureCode"),
                         optional(&T::safe_remediation, "safeRemediation"));
  }
};

// Default-constructed, the empty snapshot an unbound turn plan carries.
struct CapabilityAvailabilitySnapshot {
  std::uint16_t schema_version = 0;
  std::uint64_t observed_at_unix_ms = 0;
  std::uint64_t valid_for_ms = 0;
  std::string manifest_digest;
  std::map<std::string, CapabilityAvailabilityRecord> records;  // by capability identifier

  friend bool operator==(const CapabilityAvailabilitySnapshot&,
                         const CapabilityAvailabilitySnapshot&) = default;

  // Schema version 0 and no records.
  bool is_empty() const { return schema_version == 0 && records.empty(); }

  // Shape rules: schema 1, an observation time, a window of 1 to 30000 ms, a lower-case SHA-256
  // manifest digest, records under their own machine-value identifiers carrying a code and a
  // remedy exactly when a dimension fails. Error: capability_availability_invalid.
  foundation::Status validate_shape() const;

  // validate_shape, then the record keys must equal `required_ids` one by one (mismatch), the
  // expiry must fit 64 bits (invalid), and `now_unix_ms` must not pass the expiry (stale).
  foundation::Status validate_for(const std::vector<std::string>& required_ids,
                                  std::uint64_t now_unix_ms) const;

  // validate_shape, then SHA-256 of the compact JSON form as 64 lower-case hex digits.
  foundation::Result<std::string> digest() const;
};

// The snapshot as a JSON object, keys in order, records by ascending identifier.
foundation::Json capability_availability_json(const CapabilityAvailabilitySnapshot& snapshot);

// Reads a snapshot: unknown and repeated keys refused, every key required. Does not validate.
foundation::Result<CapabilityAvailabilitySnapshot> read_capability_availability(
    const foundation::Json& json);

}  // namespace vask::routing
