// The contract of the model call after a tagged tool step: observe the results, then propose the
// next call within the selected capabilities or give the final answer.
#pragma once

#include <optional>
#include <span>

#include "foundation/json.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/selection/autonomous_tool_step.hpp"

namespace vask::turns::selection {

// The step contract with its final-response alternative replaced by the final answer's schema,
// the final contract's instructions but its first, two fixed instructions on observing results
// and not repeating effects, and the response shape when the final contract has one.
// Requires: `base_contract` is a tool contract object with an "outputSchema" and "instructions".
foundation::Json tagged_continuation_contract(const foundation::Json& base_contract,
                                              std::span<const AutonomousMessage> messages,
                                              const std::optional<answers::ResponseShapeV1>& shape);

}  // namespace vask::turns::selection
