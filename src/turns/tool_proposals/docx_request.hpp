// Reading the canonical Word request into the typed executive Word export request.
#pragma once

#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The typed request of a canonical Word request object. A request carrying
// "sourceBackedDocument" takes the source-backed path and is refused here unread.
// Errors: invalid_arguments (the reader's own words are dropped).
ToolProposalResult<execution::compilers::ExecutiveDocxExportRequest> from_docx_arguments(
    foundation::Json arguments);

}  // namespace vask::turns::tool_proposals
