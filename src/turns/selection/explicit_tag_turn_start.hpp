// Reading the answer of an explicit-tag selection call into a turn start, enforcing the binding's
// rules again instead of trusting the constrained decoding, and the check that the selection
// discharges each bound tag exactly once.
#pragma once

#include <optional>
#include <string_view>

#include "explicit_tags/resolved_explicit_tags.hpp"
#include "turns/selection/model_turn_start.hpp"

namespace vask::turns::selection {

// The turn start of a built-in tag binding's answer, or nothing when the answer breaks a rule
// (unreadable, a capability outside its tag, a bad response shape or Word structure, a
// requestedStructure other than null for anything but Word). Mod tags are read by the mod task
// binding and yield nothing here. Pure; never fails.
std::optional<ModelTurnStart> parse_explicit_tag_turn_start(
    std::string_view answer, const explicit_tags::ResolvedExplicitTags& tags,
    std::string_view prompt);

// Nothing when the selection stays within the binding, discharges each tag once and keeps its
// public mode and evidence authority consistent; else the first failing check's code and message.
std::optional<RouteCheckError> validate_explicit_tag_selection(
    const ModelTurnStart& start, const explicit_tags::ResolvedExplicitTags& tags);

}  // namespace vask::turns::selection
