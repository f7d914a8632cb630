// The step execution ports of a real turn: a proposal is resolved into its native request in the
// user's home, run once through the runtime's native tools under the tools lock, and its verified
// effect recorded in the turn's collections.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/cancellation.hpp"
#include "platform/paths.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "routing/turn_plan.hpp"
#include "turns/answers/native_result_projection.hpp"
#include "turns/pipeline/autonomous_step_execution.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::pipeline {

// Borrowed for the loop's run.
struct TurnStepExecutionServices {
  runtime::TurnRuntime& runtime;
  const routing::CapabilityManifest& manifest;
  const routing::TurnSnapshot& snapshot;
  const routing::TurnExecutionContext& execution;
  const tool_proposals::CapabilityFamilyPorts& families;
  const platform::Environment& environment;  // supplies HOME to path resolution
  runtime::TurnCollections& collections;
  answers::VerifiedArtifactIndex& artifacts;
  std::string session_id;
  std::string turn_id;
  std::string user_request;
  std::optional<std::filesystem::path> picked_folder;
  foundation::CancellationToken cancellation;  // reaches each execution
};

class TurnStepExecutionPorts final : public AutonomousStepExecutionPorts {
 public:
  explicit TurnStepExecutionPorts(TurnStepExecutionServices services)
      : services_(std::move(services)) {}

  tool_proposals::ToolProposalResult<tool_proposals::ResolvedToolProposal> resolve(
      tool_proposals::CapabilityToolProposal proposal, std::uint64_t proposal_number,
      const std::string& goal_id) override;
  // Errors: those of execute_resolved_tool_proposals.
  std::expected<ExecutedToolProposal, ChatTurnError> execute(
      tool_proposals::ResolvedToolProposal resolved) override;
  // Errors: "turn_runtime_unavailable" at "tools"; those of record_and_project_verified_effects.
  std::expected<void, ChatTurnError> record_verified_effects(
      const execution::receipts::NativeReceipt& receipt) override;

 private:
  TurnStepExecutionServices services_;
};

}  // namespace vask::turns::pipeline
