// Finding a capability's tool entry and answer alternative in a tool proposal contract.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The first tool entry whose "capabilityId" is `capability`, or nothing. Errors:
// InvalidArguments when the contract's "tools" is not an array.
ToolProposalResult<foundation::Json*> contract_tool_entry(foundation::Json& contract,
                                                          std::string_view capability);

// The first answer alternative under "/outputSchema/properties/proposals/items/oneOf" whose
// "/properties/capabilityId/const" is `capability`, or nothing. Errors: InvalidArguments when
// that path is missing or not an array.
ToolProposalResult<foundation::Json*> contract_answer_alternative(foundation::Json& contract,
                                                                  std::string_view capability);

}  // namespace vask::turns::tool_proposals
