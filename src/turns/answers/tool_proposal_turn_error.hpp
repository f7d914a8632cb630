// A tool proposal that could not be resolved, as a turn failure.
#pragma once

#include <optional>
#include <string_view>

#include "turns/chat_turn_error.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::answers {

// The failure at stage "tool_proposal", coded by the error's kind (a typed deliverable failure
// keeps its own code), with the error's sentence as message.
ChatTurnError tool_proposal_error(const tool_proposals::ToolProposalError& error,
                                  std::optional<std::string_view> turn_id);

}  // namespace vask::turns::answers
