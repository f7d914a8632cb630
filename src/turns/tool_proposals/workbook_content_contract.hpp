// The contract the content model receives when its step is to write the financial workbook
// itself (the turn accepts exactly that one capability): the request, the trusted facts, the file
// name the user wrote, the compact workbook schema, examples and fixed instructions.
#pragma once

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::string_view kXlsxWorkbookContentContractId = "vask.financial_xlsx_content.v2";

// The contract object "vask.financial_xlsx_content.v2", rebuilt from the inputs on every call.
// Errors: capability_not_accepted unless the accepted capabilities are exactly the financial
// workbook; capability_unavailable when the manifest lacks it; the schema chooser's error.
ToolProposalResult<foundation::Json> xlsx_workbook_content_contract(
    const routing::TurnExecutionContext& context, const routing::CapabilityManifest& manifest);

}  // namespace vask::turns::tool_proposals
