#include "turns/pipeline/autonomous_turn_execution.hpp"

#include <span>
#include <utility>
#include <vector>

#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/pipeline/proposal_execution.hpp"
#include "turns/tool_proposals/native_path_resolution.hpp"

namespace vask::turns::pipeline {

tool_proposals::ToolProposalResult<tool_proposals::ResolvedToolProposal>
TurnStepExecutionPorts::resolve(tool_proposals::CapabilityToolProposal proposal,
                                std::uint64_t proposal_number, const std::string& goal_id) {
  tool_proposals::NativePathResolutionInputs inputs;
  inputs.turn_id = services_.snapshot.turn_id;
  inputs.proposal_number = proposal_number;
  inputs.session_id = services_.session_id;
  inputs.goal_id = goal_id;
  inputs.artifact_state_root = services_.runtime.artifact_state_root();
  inputs.user_request = services_.user_request;
  inputs.picked_folder = services_.picked_folder;
  return tool_proposals::resolve_tool_proposal_for_turn_with_native_paths(
      std::move(proposal), inputs, services_.manifest, services_.environment,
      tool_proposals::deliverable_argument_models(), services_.families);
}

std::expected<ExecutedToolProposal, ChatTurnError> TurnStepExecutionPorts::execute(
    tool_proposals::ResolvedToolProposal resolved) {
  std::vector<tool_proposals::ResolvedToolProposal> batch;
  batch.push_back(std::move(resolved));
  auto executed = execute_resolved_tool_proposals(services_.runtime, services_.snapshot,
                                                  services_.execution, std::move(batch),
                                                  services_.cancellation, services_.turn_id);
  if (!executed) return std::unexpected(std::move(executed.error()));
  return std::move(executed->back());
}

std::expected<void, ChatTurnError> TurnStepExecutionPorts::record_verified_effects(
    const execution::receipts::NativeReceipt& receipt) {
  auto tools = services_.runtime.native_tools().read();
  if (!tools) return std::unexpected(tools_lock_unavailable(services_.turn_id));
  foundation::GuardedMutex<CompletedEffectSetV1> effects(services_.collections.completed_effects());
  auto recorded = answers::record_and_project_verified_effects(
      services_.artifacts, services_.session_id, services_.turn_id, (*tools)->manifest(), effects,
      std::span(&receipt, 1));
  if (auto held = effects.lock()) {
    services_.collections.update_completed_effects(
        [&held](CompletedEffectSetV1& set) { set = **held; });
  }
  return recorded;
}

}  // namespace vask::turns::pipeline
