#include "turns/pipeline/autonomous_step_contracts.hpp"

#include <array>
#include <utility>

#include "turns/research/research_query_coverage_repair.hpp"
#include "turns/selection/tagged_continuation_contract.hpp"
#include "turns/tool_proposals/research_plan_recovery.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"

namespace vask::turns::pipeline {
namespace {

using selection::ToolProposalHandler;

ToolProposalHandler handler_named(std::string_view name) {
  for (const auto handler :
       {ToolProposalHandler::registered_standard, ToolProposalHandler::research_enrichment_delta,
        ToolProposalHandler::registered_executive_docx,
        ToolProposalHandler::registered_financial_xlsx,
        ToolProposalHandler::registered_apple_mail_draft}) {
    if (selection::tool_proposal_handler_name(handler) == name) return handler;
  }
  return ToolProposalHandler::registered_standard;
}

}  // namespace

tool_proposals::ToolProposalResult<AutonomousStepContracts::FirstStep>
SelectionStepContracts::first_step(std::span<const AutonomousMessage> messages) {
  auto step = selection::tool_proposal_step_for_handler(handler_, execution_, manifest_,
                                                        tool_contract_, messages);
  if (!step) return std::unexpected(std::move(step.error()));
  return FirstStep{std::move(step->contract), std::string(step->instruction),
                   std::string(selection::tool_proposal_handler_name(step->handler))};
}

foundation::Json SelectionStepContracts::continuation(const foundation::Json& base,
                                                      std::span<const AutonomousMessage> messages) {
  return selection::autonomous_tool_step_contract(base, messages, false);
}

std::expected<foundation::Json, std::string> SelectionStepContracts::project_to_one_capability(
    foundation::Json contract, std::string_view capability_id) {
  return selection::project_tool_contract_to_one_capability(contract, capability_id);
}

foundation::Json SelectionStepContracts::tagged_continuation(
    foundation::Json contract, std::span<const AutonomousMessage> messages,
    const std::optional<answers::ResponseShapeV1>& shape) {
  return selection::tagged_continuation_contract(contract, messages, shape);
}

tool_proposals::ToolProposalParseAttemptV2 SelectionStepContracts::parse_tool_proposals(
    std::string_view parse_stage, std::string_view text,
    std::span<const std::string> capability_ids,
    const std::optional<std::string>& structured_output_ref) {
  const routing::TurnExecutionContext sent = sent_context(capability_ids);
  const std::optional<foundation::Json> no_catalog;
  const std::optional<foundation::Json> no_plan;
  const selection::ToolProposalParseInputs inputs{
      sent,
      manifest_,
      no_catalog,
      no_plan,
      structured_output_ref ? std::optional<std::string_view>(*structured_output_ref)
                            : std::nullopt,
      clock_,
      tool_proposals::deliverable_argument_models()};
  return selection::parse_tool_proposals_for_handler(handler_named(parse_stage), text, inputs);
}

routing::TurnExecutionContext SelectionStepContracts::sent_context(
    std::span<const std::string> capability_ids) const {
  routing::TurnExecutionContext sent = execution_;
  if (!capability_ids.empty()) sent.capability_ids.assign(capability_ids.begin(), capability_ids.end());
  return sent;
}

tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan>
SelectionStepContracts::recover_research_plan(std::string_view text,
                                              std::span<const std::string> capability_ids) {
  return tool_proposals::recover_research_plan_for_query_coverage_repair(
      text, sent_context(capability_ids), manifest_, std::nullopt, clock_,
      tool_proposals::deliverable_argument_models());
}

tool_proposals::ToolProposalParseAttemptV2 SelectionStepContracts::parse_query_coverage_repair(
    std::string_view text, const execution::web::planner::ResearchPlan& frozen,
    std::span<const std::string> capability_ids) {
  const routing::TurnExecutionContext sent = sent_context(capability_ids);
  const std::optional<foundation::Json> no_catalog;
  tool_proposals::ToolProposalParseAttemptV2 attempt;
  attempt.outcome = runtime::parse_research_query_coverage_repair(
      text, frozen, sent.decision.turn_id, clock_, [&](std::string_view envelope) {
        return tool_proposals::parse_tool_proposals_with_trusted_local_mcp_catalog(
            envelope, sent, manifest_, no_catalog, clock_,
            tool_proposals::deliverable_argument_models());
      });
  return attempt;
}

}  // namespace vask::turns::pipeline
