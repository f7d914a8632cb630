// The replies that may end the autonomous loop with its answer: the autonomous final response,
// a compact selection over bounded search results (which may instead ask for the turn's one
// search refinement) and a research synthesis. A validated answer leaves its evidence in the
// turn's slots for the answer checks after the loop; an invalid final answer or research answer
// gets one structure-only repair call.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_loop.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"

namespace vask::turns::pipeline {

// The answer, or nothing when the reply is not a valid final answer on a step that is not
// final-response only (the reply is then read as a tool proposal). On a final-response-only step
// an invalid reply is repaired once. Errors: the repair's ("turn_tool_contract_invalid" at
// "synthesis_repair", the call's own), "turn_autonomous_final_response_invalid_after_repair" at
// "synthesis_repair" with the completed effects.
std::expected<std::optional<FinalResponse>, ChatTurnError> handle_autonomous_final_response_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call, std::string_view reply);

// The rendered answer, or `ToolCalls` with one "web.public.retrieve" proposal for an accepted
// refinement. Errors (stage "synthesis"): "turn_compact_selection_response_invalid" and
// "turn_compact_selection_presentation_invalid" with the completed effects,
// "turn_compact_search_refinement_exhausted", "turn_research_evidence_unavailable".
std::expected<AutonomousStepOutcome, ChatTurnError> handle_compact_selection_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call, std::string_view reply,
    const foundation::Json& authority);

// Errors: "turn_research_semantic_evidence_invalid" at "synthesis" with the completed effects
// when still invalid after the repair, the repair's, "turn_research_evidence_unavailable".
std::expected<FinalResponse, ChatTurnError> handle_research_synthesis_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call, std::string_view reply,
    const foundation::Json& mapping, const foundation::Json& context);

}  // namespace vask::turns::pipeline
