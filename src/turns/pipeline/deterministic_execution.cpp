#include "turns/pipeline/deterministic_execution.hpp"

#include <utility>

#include "computer_use/computer_use_error.hpp"
#include "execution/navigation/navigation_capabilities.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/runtime/turn_identifiers.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::receipts::NativeReceiptStatus;
using execution::runtime_status::kRuntimeStatusCapabilityId;

constexpr std::string_view kStage = "execution";

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view turn_id,
                                    std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, kStage, turn_id, message));
}

// The arguments and the effect of one call at its position.
struct DeterministicCall {
  execution::arguments::ResolvedExecutionArguments arguments;
  execution::effects::EffectDescriptorV0 effect;
};

// The call for `capability_id`; nothing for an id this walk skips.
std::expected<std::optional<DeterministicCall>, ChatTurnError> deterministic_call(
    std::string_view capability_id, std::string_view origin_turn_id, std::string action_id,
    std::string key, const execution::runtime_status::RuntimeModelStatus& model_status,
    std::string_view turn_id) {
  if (execution::navigation::target_for_capability(capability_id)) {
    auto effect = execution::navigation::navigation_effect(
        capability_id, std::string(origin_turn_id), std::move(action_id), std::move(key));
    if (!effect) return fail("turn_capability_effect_invalid", turn_id, effect.error().message());
    auto arguments = execution::navigation::navigation_arguments(capability_id);
    if (!arguments) {
      return fail("turn_capability_arguments_invalid", turn_id, arguments.error().message());
    }
    return DeterministicCall{std::move(*arguments), std::move(*effect)};
  }
  if (capability_id == kRuntimeStatusCapabilityId) {
    auto arguments = execution::runtime_status::runtime_session_status_arguments(
        execution::runtime_status::RuntimeStatusArguments{model_status});
    auto effect = execution::runtime_status::runtime_session_status_effect(
        arguments, std::string(origin_turn_id), std::move(action_id), std::move(key));
    if (!effect) return fail("turn_capability_effect_invalid", turn_id, effect.error().message());
    return DeterministicCall{std::move(arguments), std::move(*effect)};
  }
  if (capability_id == "app.macos.list") {
    return fail("turn_capability_arguments_invalid", turn_id,
                "the installed-application inventory is not available on this system");
  }
  if (capability_id == "computer.observe") {
    return std::unexpected(runtime::computer_use_error(
        computer_use::ComputerUseError::driver_failure(
            "computer use is not available on this system"),
        turn_id));
  }
  return std::nullopt;
}

}  // namespace

std::expected<DeterministicExecution, ChatTurnError> execute_accepted_capabilities(
    runtime::TurnRuntime& runtime, const routing::TurnSnapshot& snapshot,
    const routing::TurnExecutionContext& context,
    const execution::runtime_status::RuntimeModelStatus& model_status, std::string_view turn_id) {
  auto tools = runtime.native_tools().read();
  if (!tools) return std::unexpected(tools_lock_unavailable(turn_id));
  DeterministicExecution executed;
  for (std::size_t position = 0; position < context.capability_ids.size(); ++position) {
    const std::string& capability_id = context.capability_ids[position];
    std::string action_id = "action-" + std::to_string(position);
    std::string key = snapshot.turn_id + "/" + action_id;
    auto call = deterministic_call(capability_id, snapshot.turn_id, std::move(action_id),
                                   std::move(key), model_status, turn_id);
    if (!call) return std::unexpected(std::move(call.error()));
    if (!*call) continue;
    auto result = (*tools)->execute(snapshot, context, std::move((*call)->effect),
                                    std::move((*call)->arguments));
    if (!result) return fail("turn_native_execution_failed", turn_id, result.error().message());
    if (result->receipt.status != NativeReceiptStatus::success) {
      return fail(result->receipt.failure_code.value_or("turn_native_postcondition_failed"),
                  turn_id, "native execution did not produce a successful verified receipt");
    }
    const foundation::Json& native = result->native_result.value_or(foundation::Json());
    if (native.is_object() && native.contains("target") && native["target"].is_string()) {
      std::string target = native["target"].get<std::string>();
      if (executed.navigation_target && *executed.navigation_target != target) {
        return fail("turn_navigation_conflict", turn_id,
                    "the turn proposed more than one navigation destination");
      }
      executed.navigation_target = std::move(target);
    }
    executed.receipts.push_back(std::move(result->receipt));
  }
  return executed;
}

}  // namespace vask::turns::pipeline
