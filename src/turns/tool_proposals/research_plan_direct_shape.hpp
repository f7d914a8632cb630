// The one repair of a research answer written without its proposal wrapper: when research is
// the turn's only actionable capability, a root whose single proposal holds just a plan (or
// repeats plan members beside wrapped arguments) becomes a `web.public.research` proposal.
#pragma once

#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Rewrites `candidate` in place only on the unambiguous shapes; every other candidate passes
// unchanged with success. In-app navigation and the read-only tools "app.macos.list",
// "computer.observe" and "system.runtime_status" do not count among `accepted_capability_ids`.
// Errors: InvalidArguments when the proposal's arguments wrap a plan badly (both `plan` and
// `researchPlan`, other members beside one, a wrapped value that is not an object);
// InvalidOutput when a bare proposal holds both `plan` and `researchPlan`.
ToolProposalStatus normalize_unambiguous_direct_research_plan_shape(
    foundation::Json& candidate, const std::vector<std::string>& accepted_capability_ids);

}  // namespace vask::turns::tool_proposals
