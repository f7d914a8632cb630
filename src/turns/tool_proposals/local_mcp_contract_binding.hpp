// Binds the configured local MCP tools into a tool proposal contract: each local MCP invoke
// capability's argument schema (in its tool entry and its answer alternative) becomes one that
// admits exactly the catalogued tools, each by its exact name with its own argument schema.
#pragma once

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Binds `catalog` (the trusted local MCP catalog data) into `contract` and appends the local MCP
// instruction. Errors: InvalidArguments for catalog data or a contract of the wrong shape (an
// untrusted source type, a tool list that is empty, a tool name empty, over 256 bytes or
// repeated, a tool schema that is not an object); CapabilityNotAccepted when the contract does
// not offer a catalogued invoke capability. Changes made before a failure stay.
ToolProposalStatus bind_trusted_local_mcp_tool_contract(foundation::Json& contract,
                                                        const foundation::Json& catalog);

}  // namespace vask::turns::tool_proposals
