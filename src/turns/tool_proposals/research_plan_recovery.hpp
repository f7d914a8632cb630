// Re-reading a research plan from the model's answer to the query-coverage repair request.
#pragma once

#include <optional>
#include <string_view>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// One proposal parse of `model_text` with the query-coverage repair flag set, which must give
// exactly one `web.public.research` proposal; its plan in the repair normal form. Errors: the
// parse's error unchanged; InvalidOutput for another proposal count or capability;
// InvalidArguments when the arguments hold no `plan` or it does not read as a plan.
ToolProposalResult<execution::web::planner::ResearchPlan>
recover_research_plan_for_query_coverage_repair(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest,
    const std::optional<foundation::Json>& trusted_local_mcp_catalog,
    const foundation::Clock& clock, const DeliverableArgumentModels& models);

}  // namespace vask::turns::tool_proposals
