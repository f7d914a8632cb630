// The two readers behind the turn-start parser: the typed work plan (or its compact
// single-capability form) and the response-plan fallback.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/json.hpp"
#include "turns/selection/model_turn_start.hpp"

namespace vask::turns::selection {

// The selection of a work plan, or nothing when anything in it cannot be read exactly.
// Identifiers outside the known and declared ones are dropped, not refused.
std::optional<NativeCapabilitySelection> parse_model_work_plan_with_declared_capabilities(
    const foundation::Json& answer, std::string_view request,
    const DeclaredCapabilitySet& declared);

// The selection of a response plan; with no value, the empty unrecognised selection.
NativeCapabilitySelection parse_response_plan(const foundation::Json* answer);

// The capability of a response plan's native action name, or nothing.
std::optional<std::string_view> native_action_capability_id(std::string_view name);

}  // namespace vask::turns::selection
