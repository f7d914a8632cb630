// A step's reply read as tool proposals: parsed behind the fail-closed boundary, validated, and
// either bound and returned as the step's batch or rejected. A rejected reply may get the turn's
// one structural repair: a second call under a contract naming the failure, whose reply must pass
// the same parse and validation. Decisions are logged as digests and codes, never as reply text.
#pragma once

#include <expected>
#include <string>

#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_loop.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"

namespace vask::turns::pipeline {

// Errors (stage "tool_proposal" unless said): the parser fault's; the tool proposal error of a
// final failure, or of any failure once the turn's repair was used;
// "turn_tool_contract_invalid"; "turn_research_query_coverage_repair_invalid";
// "turn_tool_repair_inert"; the repair call's; "turn_tool_repair_duplicate_suppressed" with the
// completed effects; "model_arguments_invalid_after_repair"; the binding's.
std::expected<ToolCalls, ChatTurnError> handle_tool_proposal_reply(AutonomousTurnInputs& inputs,
                                                                   const AutonomousStepCall& call,
                                                                   std::string reply_text);

}  // namespace vask::turns::pipeline
