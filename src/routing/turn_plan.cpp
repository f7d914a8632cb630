#include "routing/turn_plan.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record_errors.hpp"
#include "routing/internal/value_rules.hpp"

namespace vask::routing {
namespace {

constexpr std::string_view kProviderAvailability = "providerAvailability";
constexpr std::string_view kCapabilityAvailability = "capabilityAvailability";

// The keys each contract version's digest covers, in order. A key the plan does not write
// (an empty availability snapshot, an absent binding) is skipped.
constexpr std::string_view kVersion1Keys[] = {
    "schemaVersion", "turnId", "outputKind", "requiredCapabilityIds",
    "reasoningProviderConstraint", "requestedFilename", "outputSchemaId", "trustedFactRefs",
    "evidenceRequirements", "semanticPostconditions"};
constexpr std::string_view kVersion2Keys[] = {
    "schemaVersion", "turnId", "outputKind", "requiredCapabilityIds",
    "reasoningProviderConstraint", "contentModelTarget", "executionBindings", "networkPolicy",
    "providerAvailability", "capabilityAvailability", "requestedFilename", "outputSchemaId",
    "trustedFactRefs", "evidenceRequirements", "semanticPostconditions"};

template <std::size_t N>
std::vector<std::string_view> key_list(const std::string_view (&keys)[N]) {
  return {keys, keys + N};
}

foundation::Json projection_for(const TurnPlan& plan) {
  const foundation::Json full = turn_plan_json(plan);
  if (plan.schema_version >= 7) return full;
  std::vector<std::string_view> keys =
      plan.schema_version == 1 ? key_list(kVersion1Keys) : key_list(kVersion2Keys);
  if (plan.schema_version >= 5) {
    keys.push_back("publicRetrievalMode");
    keys.push_back("requestedCandidateCount");
  }
  if (plan.schema_version == 6) keys.insert(keys.begin() + 3, "evidenceAuthority");
  foundation::Json projection = foundation::Json::object();
  for (const std::string_view key : keys) {
    const std::string name(key);
    if (full.contains(name)) projection[name] = full.at(name);
  }
  return projection;
}

}  // namespace

foundation::Json turn_plan_json(const TurnPlan& plan) {
  foundation::Json object = foundation::write_json_value(plan);
  object = insert_member_after(object, "networkPolicy", kProviderAvailability,
                               bool_map_json(plan.provider_availability));
  if (!plan.capability_availability.is_empty()) {
    object = insert_member_after(object, kProviderAvailability, kCapabilityAvailability,
                                 capability_availability_json(plan.capability_availability));
  }
  return object;
}

std::string turn_plan_text(const TurnPlan& plan) {
  return foundation::write_compact_json(turn_plan_json(plan));
}

foundation::Result<TurnPlan> read_turn_plan(const foundation::Json& json) {
  if (!json.is_object()) return foundation::record_errors::not_a_record(json, "TurnPlan");
  foundation::Json rest = json;
  rest.erase(std::string(kProviderAvailability));
  rest.erase(std::string(kCapabilityAvailability));
  foundation::Result<TurnPlan> plan = foundation::read_json_value<TurnPlan>(rest);
  if (!plan) return plan;
  if (const auto found = json.find(kProviderAvailability); found != json.end()) {
    auto map = read_bool_map(*found);
    if (!map) return std::unexpected(std::move(map.error()));
    plan->provider_availability = std::move(*map);
  }
  if (const auto found = json.find(kCapabilityAvailability); found != json.end()) {
    auto snapshot = read_capability_availability(*found);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    plan->capability_availability = std::move(*snapshot);
  }
  return plan;
}

foundation::Result<std::optional<TurnPlan>> read_optional_turn_plan(const foundation::Json& json) {
  if (json.is_null()) return std::optional<TurnPlan>();
  auto plan = read_turn_plan(json);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return std::optional<TurnPlan>(std::move(*plan));
}

foundation::Result<TurnPlan> TurnPlan::bind_capability_availability(
    TurnPlan plan, CapabilityAvailabilitySnapshot snapshot) {
  if (auto ok = snapshot.validate_for(plan.required_capability_ids, snapshot.observed_at_unix_ms);
      !ok) {
    return std::unexpected(ok.error());
  }
  plan.capability_availability = std::move(snapshot);
  if (auto ok = plan.validate(); !ok) return std::unexpected(ok.error());
  return plan;
}

foundation::Result<std::string> TurnPlan::digest() const {
  if (auto ok = validate(); !ok) return std::unexpected(ok.error());
  return foundation::digest_compact_json(projection_for(*this));
}

}  // namespace vask::routing
