// The contract of the step after a tool step: the model observes the results and either proposes
// the next call within the selected capabilities or gives the final answer.
#pragma once

#include <optional>
#include <span>

#include "foundation/json.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/selection/autonomous_tool_step.hpp"

namespace vask::turns::pipeline {

// The step contract of `contract` with the final-response alternative replaced by the final
// answer's schema, the final answer's instructions after its first, then the two continuation
// instructions, and the final answer's response shape. Never fails.
foundation::Json tagged_continuation_contract(
    const foundation::Json& contract, std::span<const selection::AutonomousMessage> messages,
    const std::optional<answers::ResponseShapeV1>& shape);

}  // namespace vask::turns::pipeline
