// The accepted capabilities that take no model-written arguments (in-app navigation, the runtime
// status, the application inventory, the frontmost-application observation): their arguments and
// effects are built here from fixed inputs and each runs exactly once through the native tools.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "execution/runtime_status/runtime_status_capability.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::pipeline {

struct DeterministicExecution {
  std::vector<execution::receipts::NativeReceipt> receipts;  // in work-list order
  std::optional<std::string> navigation_target;              // the page a navigation opened
};

// Walks the context's capability ids under the tools read lock; the id at position i runs as
// "action-<i>" under the key "<turn id>/action-<i>", so a repeated turn replays its receipts.
// Ids of other capabilities are skipped but use up their position. The first failure ends the
// walk (what ran stays journalled). Errors: "turn_runtime_unavailable" at "tools";
// "turn_capability_effect_invalid" and "turn_capability_arguments_invalid" at "execution" for a
// navigation or status call that cannot be built; "turn_capability_arguments_invalid" for the
// application inventory and the computer-use code at "computer_use" for the observation, neither
// of which this system offers; "turn_native_execution_failed" with the execution error's text;
// an unsuccessful receipt's failure code (else "turn_native_postcondition_failed") with "native
// execution did not produce a successful verified receipt"; "turn_navigation_conflict" when two
// navigations name different pages (both have run).
std::expected<DeterministicExecution, ChatTurnError> execute_accepted_capabilities(
    runtime::TurnRuntime& runtime, const routing::TurnSnapshot& snapshot,
    const routing::TurnExecutionContext& context,
    const execution::runtime_status::RuntimeModelStatus& model_status, std::string_view turn_id);

}  // namespace vask::turns::pipeline
