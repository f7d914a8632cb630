// Runs a batch of resolved tool proposals exactly once each through the native tools, in order,
// under the tools read lock, and hands back each receipt with its executor's result.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "execution/direct/direct_execution.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::pipeline {

// One executed proposal: its receipt and the executor's result value, if any.
struct ExecutedToolProposal {
  execution::receipts::NativeReceipt receipt;
  std::optional<foundation::Json> native_result;
};

// Executes `proposal` once (cancellable when a token is given). An unsuccessful receipt is
// returned unchanged on a turn the user tagged for diagnosis. Errors: "turn_cancelled" and
// "turn_native_execution_failed" at "execution", "native_outcome_unknown" and
// "unknown_prior_outcome_requires_user_review" at "reconciliation", each with the execution
// error's text; an unsuccessful receipt at "execution" with "native tool execution did not
// produce a successful verified receipt" and the receipt's failure code ("apple_mail_system_failure"
// for an Apple Mail draft that automation or contact resolution refused), else
// "turn_native_postcondition_failed".
std::expected<ExecutedToolProposal, ChatTurnError> execute_resolved_tool_proposal(
    const execution::direct::DirectExecution& tools, const routing::TurnSnapshot& snapshot,
    const routing::TurnExecutionContext& context, tool_proposals::ResolvedToolProposal proposal,
    const std::optional<foundation::CancellationToken>& cancellation, std::string_view turn_id);

// Executes the batch in order while holding the tools read lock; the first failure ends the
// batch, later proposals are not executed and the entries collected so far are dropped (what ran
// stays journalled). Errors: "turn_runtime_unavailable" at "tools" when the lock is broken (nothing
// runs); those of execute_resolved_tool_proposal.
std::expected<std::vector<ExecutedToolProposal>, ChatTurnError> execute_resolved_tool_proposals(
    runtime::TurnRuntime& runtime, const routing::TurnSnapshot& snapshot,
    const routing::TurnExecutionContext& context,
    std::vector<tool_proposals::ResolvedToolProposal> batch,
    const std::optional<foundation::CancellationToken>& cancellation, std::string_view turn_id);

}  // namespace vask::turns::pipeline
