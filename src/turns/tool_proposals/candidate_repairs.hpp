// Repairs applied to the proposals once the candidate has its envelope, each for one model habit
// with exactly one correct reading: a capability alias, local MCP tool arguments written without
// their wrapper, a false `chooseFolder` and an empty `relativePath` in folder listings, and
// research plan members repeated at the envelope root.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Runs the five repairs in order on `candidate`. Only the local MCP tool wrapping can fail:
// InvalidArguments for a catalog that does not name one trusted tool unambiguously, or the tool
// schema's validation error.
ToolProposalStatus repair_normalized_candidate(foundation::Json& candidate,
                                               const std::vector<std::string>& capability_ids,
                                               const std::optional<foundation::Json>& catalog);

}  // namespace vask::turns::tool_proposals
