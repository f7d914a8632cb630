#include "turns/pipeline/deterministic_answer.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "execution/navigation/navigation_capabilities.hpp"
#include "execution/runtime_status/runtime_status_capability.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/completed_turn_facts.hpp"
#include "turns/pipeline/answer_commit.hpp"
#include "turns/research/research_fact_verifier.hpp"
#include "turns/selection/request_facts.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::receipts::NativeReceipt;
using execution::runtime_status::RuntimeModelStatus;
using execution::runtime_status::RuntimeStatusArguments;

// The models a runtime status receipt reported; nothing when its result names no session.
std::optional<std::string> runtime_status_line(const NativeReceipt& receipt) {
  if (!receipt.native_result) return std::nullopt;
  auto arguments = foundation::read_json_value<RuntimeStatusArguments>(*receipt.native_result);
  if (!arguments) return std::nullopt;
  const RuntimeModelStatus& status = arguments->session_model_status;
  std::string line = "On-device model: " + status.local_model_display_name + ".";
  if (status.cloud_model_id) {
    line += " Cloud model: " + status.cloud_model_display_name.value_or(*status.cloud_model_id) +
            ".";
  }
  line += " Routing: " + status.routing_mode + ".";
  return line;
}

std::string receipt_line(const NativeReceipt& receipt) {
  if (auto page = execution::navigation::target_for_capability(receipt.capability_id)) {
    return "Opened the " + std::string(*page) + " page.";
  }
  if (receipt.capability_id == execution::runtime_status::kRuntimeStatusCapabilityId) {
    if (auto line = runtime_status_line(receipt)) return std::move(*line);
  }
  return "Completed " + receipt.capability_id + ".";
}

}  // namespace

std::string deterministic_answer_text(std::span<const NativeReceipt> receipts) {
  std::string text;
  for (const NativeReceipt& receipt : receipts) {
    if (!text.empty()) text += '\n';
    text += receipt_line(receipt);
  }
  return text;
}

std::expected<ChatTurnResult, ChatTurnError> commit_deterministic_turn(
    const data::store::DataStore& store,
    const std::shared_ptr<launch::ActivityLogger>& activity_logger,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const AcceptedExecution& accepted, ToolStageOutcome tools) {
  const std::string answer(
      foundation::trim_white_space(deterministic_answer_text(tools.native_receipts)));
  const std::vector<routing::facts::TrustedFact> user_facts =
      selection::verified_decimal_user_facts(request.turn_id, request.prompt);
  // The facts come from the prompt and the receipts; the answer only restates the receipts.
  const answers::CompletedTurnFactInputs fact_inputs{.request = request,
                                                     .verified_user_facts = user_facts,
                                                     .answer = std::nullopt,
                                                     .native_receipts = tools.native_receipts,
                                                     .public_sources = {},
                                                     .research_mapping =
                                                         tools.accepted_research_mapping
                                                             ? &*tools.accepted_research_mapping
                                                             : nullptr};
  auto facts = answers::trusted_fact_set_for_completed_turn(
      fact_inputs, runtime::ResearchEvidenceFactVerifier{});
  if (!facts) return std::unexpected(std::move(facts.error()));

  CompletedTurnEvidenceParts parts = accepted_turn_evidence(planned, accepted, std::move(*facts));
  parts.native_receipts = std::move(tools.native_receipts);
  parts.navigation_target = std::move(tools.navigation_target);
  return store_completed_turn(store, activity_logger, request, context, std::move(parts), answer,
                              {}, std::nullopt);
}

}  // namespace vask::turns::pipeline
