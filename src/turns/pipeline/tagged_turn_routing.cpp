#include "turns/pipeline/tagged_turn_routing.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "data/store/mods/store_mod_catalog.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "routing/classifier/router.hpp"
#include "turns/pipeline/explicit_tag_binding.hpp"
#include "turns/runtime/routing_snapshot.hpp"
#include "turns/selection/session_tag_registry.hpp"

namespace vask::turns::pipeline {

std::expected<explicit_tags::ResolvedExplicitTags, ChatTurnError> resolve_session_explicit_tags(
    const data::store::DataStore& store, std::string_view session_id,
    const routing::CapabilityManifest& manifest,
    const explicit_tags::ExplicitTagBindingV1& binding) {
  const data::store::StoreModCatalog catalog(store);
  auto registry = selection::runtime_mods::registry(catalog, session_id, manifest);
  if (!registry) return std::unexpected(std::move(registry.error()));
  return resolve_explicit_tag_binding(*registry, manifest, binding);
}

bool binds_diagnose(const std::optional<explicit_tags::ResolvedExplicitTags>& tags) {
  if (!tags) return false;
  const auto& bound = tags->binding.tags;
  return std::ranges::find(bound, explicit_tags::ExplicitTagId::diagnose) != bound.end();
}

void put_explicit_tag_labels(routing::TurnSnapshot& snapshot,
                             const explicit_tags::ExplicitTagBindingV1& binding, bool diagnose) {
  const std::string digest =
      foundation::sha256_hex(foundation::write_compact_json(foundation::write_json_value(binding)));
  if (diagnose) {
    runtime::put_source_label(snapshot, {"explicit-tag:diagnose:v1", "native_explicit_tag_binding",
                                         "local_user", digest});
  }
  runtime::put_source_label(
      snapshot, {"explicit-tag-binding:v1", "native_explicit_tag_binding", "local_user", digest});
}

std::expected<routing::RoutedTurn, ChatTurnError> route_tagged_turn(
    const routing::TurnSnapshot& snapshot, const routing::CapabilityManifest& manifest,
    const explicit_tags::ResolvedExplicitTags& tags, std::string_view turn_id) {
  const std::set<std::string> ids(tags.allowed_capability_ids.begin(),
                                  tags.allowed_capability_ids.end());
  auto routed = routing::MicroRouter::route_resolved_explicit_tags(snapshot, manifest, ids);
  if (!routed) {
    return std::unexpected(
        ChatTurnError::make(routed.error().code, "routing", turn_id, routed.error().message));
  }
  return std::move(*routed);
}

}  // namespace vask::turns::pipeline
