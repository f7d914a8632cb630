// The step contracts and proposal parsers of a real turn, from capability selection's autonomous
// tool-step exchange.
#pragma once

#include "foundation/clock.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/pipeline/autonomous_step_proposal.hpp"
#include "turns/selection/turn_capability_scope.hpp"

namespace vask::turns::pipeline {

// Borrows its inputs for the loop's run.
class SelectionStepContracts final : public AutonomousStepContracts {
 public:
  // `tool_contract` is the turn's tool proposal contract.
  SelectionStepContracts(selection::RuntimeCapabilityHandler handler,
                         const routing::TurnExecutionContext& execution,
                         const routing::CapabilityManifest& manifest,
                         const foundation::Json& tool_contract, const foundation::Clock& clock)
      : handler_(handler),
        execution_(execution),
        manifest_(manifest),
        tool_contract_(tool_contract),
        clock_(clock) {}

  tool_proposals::ToolProposalResult<FirstStep> first_step(
      std::span<const AutonomousMessage> messages) override;
  foundation::Json continuation(const foundation::Json& base,
                                std::span<const AutonomousMessage> messages) override;
  std::expected<foundation::Json, std::string> project_to_one_capability(
      foundation::Json contract, std::string_view capability_id) override;
  foundation::Json tagged_continuation(foundation::Json contract,
                                       std::span<const AutonomousMessage> messages,
                                       const std::optional<answers::ResponseShapeV1>& shape) override;
  // The execution context sent with the step names the step's tools.
  tool_proposals::ToolProposalParseAttemptV2 parse_tool_proposals(
      std::string_view parse_stage, std::string_view text,
      std::span<const std::string> capability_ids,
      const std::optional<std::string>& structured_output_ref) override;
  tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan> recover_research_plan(
      std::string_view text, std::span<const std::string> capability_ids) override;
  tool_proposals::ToolProposalParseAttemptV2 parse_query_coverage_repair(
      std::string_view text, const execution::web::planner::ResearchPlan& frozen,
      std::span<const std::string> capability_ids) override;

 private:
  // The execution context sent with the step, naming the step's tools when it has any.
  routing::TurnExecutionContext sent_context(std::span<const std::string> capability_ids) const;

  selection::RuntimeCapabilityHandler handler_;
  const routing::TurnExecutionContext& execution_;
  const routing::CapabilityManifest& manifest_;
  const foundation::Json& tool_contract_;
  const foundation::Clock& clock_;
};

}  // namespace vask::turns::pipeline
