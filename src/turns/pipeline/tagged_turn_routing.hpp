// How a tagged turn reaches routing: its binding resolved against the session's tag registry, the
// labels that bind its snapshot to the binding, and the route to its tags' capabilities chosen
// without the classifier.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "data/store/data_store.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/routed_turn.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::pipeline {

// `binding` resolved against the tag registry of the session `session_id` over `manifest`.
// Errors: the registry's ("mod_tags") and resolve_explicit_tag_binding's.
std::expected<explicit_tags::ResolvedExplicitTags, ChatTurnError> resolve_session_explicit_tags(
    const data::store::DataStore& store, std::string_view session_id,
    const routing::CapabilityManifest& manifest,
    const explicit_tags::ExplicitTagBindingV1& binding);

// Whether the user tagged the turn for diagnosis.
bool binds_diagnose(const std::optional<explicit_tags::ResolvedExplicitTags>& tags);

// Labels the snapshot with the user's binding ("explicit-tag-binding:v1", and
// "explicit-tag:diagnose:v1" for a turn tagged for diagnosis), each carrying the digest of the
// binding's compact JSON.
void put_explicit_tag_labels(routing::TurnSnapshot& snapshot,
                             const explicit_tags::ExplicitTagBindingV1& binding, bool diagnose);

// Routes the turn to the tags' capabilities without the classifier: on the device unless only a
// cloud model can answer it. Errors: the router's code at "routing".
std::expected<routing::RoutedTurn, ChatTurnError> route_tagged_turn(
    const routing::TurnSnapshot& snapshot, const routing::CapabilityManifest& manifest,
    const explicit_tags::ResolvedExplicitTags& tags, std::string_view turn_id);

}  // namespace vask::turns::pipeline
