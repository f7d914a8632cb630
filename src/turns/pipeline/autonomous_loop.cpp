#include "turns/pipeline/autonomous_loop.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::pipeline {
namespace {

using answers::AutonomousFailureOrigin;
using Loop = std::expected<AutonomousLoopResult, AutonomousLoopFailure>;

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

std::unexpected<AutonomousLoopFailure> cancelled() {
  return std::unexpected(AutonomousLoopFailure{AutonomousLoopFailureKind::cancelled, {}});
}

// Asks for the explanation and finishes with it, or fails with its error.
Loop recover(std::vector<AutonomousMessage> messages, AutonomousLoopOperations& operations,
             AutonomousLoopObserver& observer, AutonomousFailureOrigin origin,
             std::optional<ChatTurnError> failure, std::size_t step, std::size_t model_steps,
             std::size_t tool_ticks) {
  auto explanation = operations.explain_failure(origin, std::move(failure), step);
  if (!explanation) {
    return std::unexpected(
        AutonomousLoopFailure{AutonomousLoopFailureKind::failed, std::move(explanation.error())});
  }
  return recovered_loop_result(std::move(messages), *explanation, model_steps, tool_ticks,
                               observer);
}

}  // namespace

ChatTurnError loop_failure_turn_error(AutonomousLoopFailure failure, std::string_view turn_id) {
  switch (failure.kind) {
    case AutonomousLoopFailureKind::cancelled:
      return ChatTurnError::make("turn_cancelled", "tool_loop", turn_id,
                                 "the active autonomous turn was cancelled");
    case AutonomousLoopFailureKind::empty_final_response:
      return ChatTurnError::make("turn_autonomous_final_empty", "tool_loop", turn_id,
                                 "the content model returned an empty final response");
    case AutonomousLoopFailureKind::failed:
      break;
  }
  return std::move(*failure.error);
}

std::size_t drain_steering(ActiveTurnControl& control, std::vector<AutonomousMessage>& messages) {
  std::size_t appended = 0;
  while (auto text = control.next_steering_text()) {
    const auto trimmed = foundation::trim_white_space(*text);
    if (trimmed.empty()) continue;
    std::string content(kMidFlightCorrectionPrefix);
    content += foundation::write_compact_json(foundation::Json(std::string(trimmed)));
    content += ']';
    messages.push_back({AutonomousMessageRole::user, std::move(content)});
    ++appended;
  }
  return appended;
}

Loop recovered_loop_result(std::vector<AutonomousMessage> messages, std::string_view explanation,
                           std::size_t model_steps, std::size_t tool_ticks,
                           AutonomousLoopObserver& observer) {
  const auto trimmed = foundation::trim_white_space(explanation);
  if (trimmed.empty()) {
    return std::unexpected(
        AutonomousLoopFailure{AutonomousLoopFailureKind::empty_final_response, {}});
  }
  messages.push_back({AutonomousMessageRole::assistant, std::string(trimmed)});
  observer.finalized();
  return AutonomousLoopResult{std::string(trimmed), std::move(messages), model_steps, tool_ticks,
                              false};
}

Loop run_autonomous_tool_loop_with_recovery(std::vector<AutonomousMessage> messages,
                                            ActiveTurnControl& control, std::size_t max_steps,
                                            AutonomousLoopObserver& observer,
                                            AutonomousLoopOperations& operations) {
  const std::size_t limit = std::max<std::size_t>(max_steps, 1);
  const auto& token = control.cancellation();
  std::size_t tool_ticks = 0;
  for (std::size_t step = 1;; ++step) {
    if (token.is_cancelled()) return cancelled();
    drain_steering(control, messages);
    auto outcome = operations.propose_step(messages, step);
    if (!outcome) {
      if (token.is_cancelled()) return cancelled();
      return recover(std::move(messages), operations, observer, AutonomousFailureOrigin::model,
                     std::move(outcome.error()), step, saturating_add(step, 1), tool_ticks);
    }
    if (token.is_cancelled()) return cancelled();
    if (std::holds_alternative<SynthesisPending>(*outcome)) {
      return AutonomousLoopResult{{}, std::move(messages), step - 1, tool_ticks, true};
    }
    if (auto* final_response = std::get_if<FinalResponse>(&*outcome)) {
      const auto trimmed = foundation::trim_white_space(final_response->text);
      if (trimmed.empty()) {
        return recover(std::move(messages), operations, observer,
                       AutonomousFailureOrigin::empty_final_response, std::nullopt, step,
                       saturating_add(step, 1), tool_ticks);
      }
      messages.push_back({AutonomousMessageRole::assistant, std::string(trimmed)});
      observer.finalized();
      return AutonomousLoopResult{std::string(trimmed), std::move(messages), step, tool_ticks,
                                  false};
    }
    auto& calls = std::get<ToolCalls>(*outcome);
    if (calls.proposals.empty()) {
      return recover(std::move(messages), operations, observer,
                     AutonomousFailureOrigin::empty_tool_call_batch, std::nullopt, step,
                     saturating_add(step, 1), tool_ticks);
    }
    messages.push_back({AutonomousMessageRole::assistant, std::move(calls.assistant_text)});
    const std::size_t count = calls.proposals.size();
    std::size_t ran = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (token.is_cancelled()) return cancelled();
      if (i > 0 && drain_steering(control, messages) > 0) {
        ran = i;  // a correction stops the batch after the call in progress
        break;
      }
      const std::size_t index = tool_ticks + i;
      auto& proposal = calls.proposals[i];
      const std::string tool = proposal.capability_id;
      observer.step_started(index, std::nullopt, tool);
      auto result = operations.execute_step(std::move(proposal), index);
      if (!result) {
        observer.step_completed(index, tool, false);
        if (token.is_cancelled()) return cancelled();
        return recover(std::move(messages), operations, observer, AutonomousFailureOrigin::tool,
                       std::move(result.error()), step, saturating_add(step, 1), tool_ticks + i);
      }
      observer.step_completed(index, tool, result->success);
      messages.push_back({AutonomousMessageRole::tool, std::move(result->content)});
    }
    tool_ticks += ran;
    if (step >= max_steps) {
      return recover(std::move(messages), operations, observer,
                     AutonomousFailureOrigin::step_limit, std::nullopt, limit,
                     saturating_add(limit, 1), tool_ticks);
    }
  }
}

}  // namespace vask::turns::pipeline
