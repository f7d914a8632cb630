// Reading the answer of an explicit-tag selection call into a turn start, enforcing the binding's
// rules again instead of trusting the constrained decoding, and the check that the selection
// discharges each bound tag exactly once.
#pragma once

#include <optional>
#include <string_view>

#include "explicit_tags/resolved_explicit_tags.hpp"
#include "turns/selection/model_turn_start.hpp"

namespace vask::turns::selection {

// The turn start of a tagged answer, or nothing when it breaks a rule: unreadable; for built-in
// tags a capability outside its tag, a bad response shape or Word structure, a requestedStructure
// other than null for anything but Word; for a mod's tag an answer that does not fill its task,
// an unshowable direct answer, a capability not allowed or arguments naming another mod. Pure.
std::optional<ModelTurnStart> parse_explicit_tag_turn_start(
    std::string_view answer, const explicit_tags::ResolvedExplicitTags& tags,
    std::string_view prompt);

// Nothing when the selection stays within the binding, discharges each tag once and keeps its
// public mode and evidence authority consistent; else the first failing check's code and message.
std::optional<RouteCheckError> validate_explicit_tag_selection(
    const ModelTurnStart& start, const explicit_tags::ResolvedExplicitTags& tags);

}  // namespace vask::turns::selection
