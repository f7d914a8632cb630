#include "routing/capability_availability.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/record_errors.hpp"
#include "routing/internal/value_rules.hpp"
#include "routing/turn_plan_error.hpp"

namespace vask::routing {
namespace {

constexpr std::uint64_t kLongestValidityMs = 30000;

// The snapshot's members other than `records`.
struct SnapshotHead {
  std::uint16_t schema_version = 0;
  std::uint64_t observed_at_unix_ms = 0;
  std::uint64_t valid_for_ms = 0;
  std::string manifest_digest;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SnapshotHead;
    return closed_record("CapabilityAvailabilitySnapshot",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::observed_at_unix_ms, "observedAtUnixMs"),
                         required(&T::valid_for_ms, "validForMs"),
                         required(&T::manifest_digest, "manifestDigest"));
  }
};

bool is_healthy(CapabilityAvailabilityState state) {
  return state == CapabilityAvailabilityState::ready ||
         state == CapabilityAvailabilityState::not_required;
}

bool all_healthy(const CapabilityAvailabilityRecord& r) {
  for (const auto state : {r.manifest_registration, r.resource_resolver, r.native_executor,
                           r.permission, r.provider, r.network, r.policy}) {
    if (!is_healthy(state)) return false;
  }
  return true;
}

}  // namespace

foundation::Status CapabilityAvailabilitySnapshot::validate_shape() const {
  const auto invalid = [] {
    return turn_plan_failure(TurnPlanErrorKind::capability_availability_invalid);
  };
  if (schema_version != 1 || observed_at_unix_ms == 0 || valid_for_ms == 0 ||
      valid_for_ms > kLongestValidityMs || !is_lower_hex_digest(manifest_digest)) {
    return invalid();
  }
  for (const auto& [key, record] : records) {
    if (key != record.capability_id || !is_machine_value(key)) return invalid();
    if (record.failure_code && !is_machine_value(*record.failure_code)) return invalid();
    const bool has_code = record.failure_code.has_value();
    const bool has_remedy = record.safe_remediation.has_value();
    if (all_healthy(record) ? (has_code || has_remedy) : !(has_code && has_remedy)) {
      return invalid();
    }
  }
  return {};
}

foundation::Status CapabilityAvailabilitySnapshot::validate_for(
    const std::vector<std::string>& required_ids, std::uint64_t now_unix_ms) const {
  if (auto ok = validate_shape(); !ok) return ok;
  bool matches = records.size() == required_ids.size();
  auto record = records.begin();
  for (std::size_t i = 0; matches && i < required_ids.size(); ++i, ++record) {
    matches = record->first == required_ids[i];
  }
  if (!matches) return turn_plan_failure(TurnPlanErrorKind::capability_availability_mismatch);
  std::uint64_t expiry = 0;
  if (__builtin_add_overflow(observed_at_unix_ms, valid_for_ms, &expiry)) {
    return turn_plan_failure(TurnPlanErrorKind::capability_availability_invalid);
  }
  if (now_unix_ms > expiry) {
    return turn_plan_failure(TurnPlanErrorKind::capability_availability_stale);
  }
  return {};
}

foundation::Result<std::string> CapabilityAvailabilitySnapshot::digest() const {
  if (auto ok = validate_shape(); !ok) return std::unexpected(ok.error());
  return foundation::digest_compact_json(capability_availability_json(*this));
}

foundation::Json capability_availability_json(const CapabilityAvailabilitySnapshot& snapshot) {
  foundation::Json object = foundation::write_json_value(
      SnapshotHead{snapshot.schema_version, snapshot.observed_at_unix_ms, snapshot.valid_for_ms,
                   snapshot.manifest_digest});
  foundation::Json records = foundation::Json::object();
  for (const auto& [id, record] : snapshot.records) {
    records[id] = foundation::write_json_value(record);
  }
  object["records"] = std::move(records);
  return object;
}

foundation::Result<CapabilityAvailabilitySnapshot> read_capability_availability(
    const foundation::Json& json) {
  if (!json.is_object()) {
    return foundation::record_errors::not_a_record(json, "CapabilityAvailabilitySnapshot");
  }
  if (!json.contains("records")) return foundation::record_errors::missing_field("records");
  foundation::Json head_json = json;
  head_json.erase("records");
  auto head = foundation::read_json_value<SnapshotHead>(head_json);
  if (!head) return std::unexpected(std::move(head.error()));
  const foundation::Json& records = json.at("records");
  if (!records.is_object()) return foundation::record_errors::invalid_type(records, "a map");
  CapabilityAvailabilitySnapshot snapshot{head->schema_version, head->observed_at_unix_ms,
                                          head->valid_for_ms, head->manifest_digest, {}};
  for (auto member = records.begin(); member != records.end(); ++member) {
    auto record = foundation::read_json_value<CapabilityAvailabilityRecord>(member.value());
    if (!record) return std::unexpected(std::move(record.error()));
    snapshot.records[member.key()] = std::move(*record);
  }
  return snapshot;
}

}  // namespace vask::routing
