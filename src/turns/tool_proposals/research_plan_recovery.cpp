#include "turns/tool_proposals/research_plan_recovery.hpp"

#include "foundation/record.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"

namespace vask::turns::tool_proposals {

ToolProposalResult<execution::web::planner::ResearchPlan>
recover_research_plan_for_query_coverage_repair(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest,
    const std::optional<foundation::Json>& trusted_local_mcp_catalog,
    const foundation::Clock& clock, const DeliverableArgumentModels& models) {
  ToolProposalParseAttemptV2 attempt = parse_tool_proposals_internal_attempt_with_diagnostic_ref(
      model_text, context, manifest, trusted_local_mcp_catalog, true, std::nullopt, clock, models);
  if (!attempt.outcome) return std::unexpected(std::move(attempt.outcome.error()));
  const auto& proposals = attempt.outcome->proposals;
  if (proposals.size() != 1 || proposals.front().capability_id != kPublicResearch) {
    return std::unexpected(ToolProposalError::invalid_output());
  }
  const foundation::Json& arguments = proposals.front().arguments;
  const auto plan = arguments.is_object() ? arguments.find("plan") : arguments.end();
  if (!arguments.is_object() || plan == arguments.end()) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  auto read = foundation::read_json_value<execution::web::planner::ResearchPlan>(*plan);
  if (!read) return std::unexpected(ToolProposalError::invalid_arguments());
  return std::move(*read);
}

}  // namespace vask::turns::tool_proposals
