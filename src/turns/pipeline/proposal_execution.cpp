#include "turns/pipeline/proposal_execution.hpp"

#include <string>
#include <utility>

#include "turns/pipeline/pipeline_helpers.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::direct::DirectExecutionError;
using execution::direct::DirectExecutionErrorKind;
using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;

ChatTurnError execution_error(const DirectExecutionError& error, std::string_view turn_id) {
  switch (error.kind) {
    case DirectExecutionErrorKind::cancelled:
      return ChatTurnError::make("turn_cancelled", "execution", turn_id, error.message());
    case DirectExecutionErrorKind::unknown_prior_outcome:
      return ChatTurnError::make("native_outcome_unknown", "reconciliation", turn_id,
                                 error.message());
    case DirectExecutionErrorKind::reconciliation_required:
      return ChatTurnError::make("unknown_prior_outcome_requires_user_review", "reconciliation",
                                 turn_id, error.message());
    default:
      return ChatTurnError::make("turn_native_execution_failed", "execution", turn_id,
                                 error.message());
  }
}

std::string unsuccessful_receipt_code(const NativeReceipt& receipt) {
  if (receipt.capability_id == "apple.mail.draft" &&
      (receipt.failure_code == "apple_mail_automation_error" ||
       receipt.failure_code == "apple_mail_contact_unresolved")) {
    return "apple_mail_system_failure";
  }
  return receipt.failure_code.value_or("turn_native_postcondition_failed");
}

}  // namespace

std::expected<ExecutedToolProposal, ChatTurnError> execute_resolved_tool_proposal(
    const execution::direct::DirectExecution& tools, const routing::TurnSnapshot& snapshot,
    const routing::TurnExecutionContext& context, tool_proposals::ResolvedToolProposal proposal,
    const std::optional<foundation::CancellationToken>& cancellation, std::string_view turn_id) {
  auto executed =
      cancellation ? tools.execute_cancellable(snapshot, context, std::move(proposal.effect),
                                               std::move(proposal.arguments), *cancellation)
                   : tools.execute(snapshot, context, std::move(proposal.effect),
                                   std::move(proposal.arguments));
  if (!executed) return std::unexpected(execution_error(executed.error(), turn_id));
  if (executed->receipt.status != NativeReceiptStatus::success &&
      !execution::direct::has_diagnose_binding(snapshot)) {
    return std::unexpected(
        ChatTurnError::make(unsuccessful_receipt_code(executed->receipt), "execution", turn_id,
                            "native tool execution did not produce a successful verified receipt"));
  }
  return ExecutedToolProposal{std::move(executed->receipt), std::move(executed->native_result)};
}

std::expected<std::vector<ExecutedToolProposal>, ChatTurnError> execute_resolved_tool_proposals(
    runtime::TurnRuntime& runtime, const routing::TurnSnapshot& snapshot,
    const routing::TurnExecutionContext& context,
    std::vector<tool_proposals::ResolvedToolProposal> batch,
    const std::optional<foundation::CancellationToken>& cancellation, std::string_view turn_id) {
  auto tools = runtime.native_tools().read();
  if (!tools) return std::unexpected(tools_lock_unavailable(turn_id));
  std::vector<ExecutedToolProposal> executed;
  executed.reserve(batch.size());
  for (tool_proposals::ResolvedToolProposal& proposal : batch) {
    auto entry = execute_resolved_tool_proposal(**tools, snapshot, context, std::move(proposal),
                                                cancellation, turn_id);
    if (!entry) return std::unexpected(std::move(entry.error()));
    executed.push_back(std::move(*entry));
  }
  return executed;
}

}  // namespace vask::turns::pipeline
