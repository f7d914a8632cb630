// Reading the names a model writes in computer actions. Names match exactly: no other letter
// case, no surrounding blanks, no synonyms.
#pragma once

#include <string_view>

#include "computer_use/computer_action_names.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Errors: InvalidArguments for any text that is not one of the names.
ToolProposalResult<computer_use::ComputerKey> parse_computer_key(std::string_view text);
ToolProposalResult<computer_use::ScrollDirection> parse_scroll_direction(std::string_view text);
ToolProposalResult<computer_use::ComputerMenuCommand> parse_computer_menu_command(
    std::string_view text);

}  // namespace vask::turns::tool_proposals
