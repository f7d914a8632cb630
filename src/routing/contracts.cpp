#include "routing/contracts.hpp"

#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/record_errors.hpp"
#include "routing/internal/value_rules.hpp"

namespace vask::routing {

foundation::Json turn_snapshot_json(const TurnSnapshot& snapshot) {
  foundation::Json object = foundation::write_json_value(snapshot);
  object = insert_member_after(object, "networkAvailable", "providerAvailability",
                               bool_map_json(snapshot.provider_availability));
  return insert_member_after(object, "providerAvailability", "applePermissionAvailability",
                             bool_map_json(snapshot.apple_permission_availability));
}

std::string turn_snapshot_text(const TurnSnapshot& snapshot) {
  return foundation::write_compact_json(turn_snapshot_json(snapshot));
}

foundation::Result<TurnSnapshot> read_turn_snapshot(const foundation::Json& json) {
  if (!json.is_object()) return foundation::record_errors::not_a_record(json, "TurnSnapshot");
  foundation::Result<TurnSnapshot> snapshot = foundation::read_json_value<TurnSnapshot>(json);
  if (!snapshot) return snapshot;
  for (const char* key : {"providerAvailability", "applePermissionAvailability"}) {
    if (!json.contains(key)) return foundation::record_errors::missing_field(key);
    auto map = read_bool_map(json.at(key));
    if (!map) return std::unexpected(std::move(map.error()));
    (std::string_view(key) == "providerAvailability" ? snapshot->provider_availability
                                                     : snapshot->apple_permission_availability) =
        std::move(*map);
  }
  return snapshot;
}

std::string turn_decision_text(const TurnDecision& decision) {
  return foundation::write_compact_json(foundation::write_json_value(decision));
}

}  // namespace vask::routing
