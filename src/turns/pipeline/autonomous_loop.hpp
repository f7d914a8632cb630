// The bounded autonomous tool loop: each step asks the content model what to do next, runs the
// proposed tool calls one after another and feeds their results back, until the model answers.
// Between steps and between tool calls it honours the turn's cancellation and takes in the user's
// mid-flight corrections. When it cannot finish normally (a failed proposal or tool, an empty
// batch or answer, the step limit) it asks for a failure explanation and ends with it.
//
// The loop itself is generic: its three operations come from the pipeline behind
// `AutonomousLoopOperations`, so tests drive it with scripted ones.
//
// Thread safety: the loop runs on the turn's thread; other threads reach it only through the
// steering channel and the cancellation token of the `ActiveTurnControl`, both polled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/answers/failure_explanation.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::pipeline {

enum class AutonomousMessageRole : std::uint8_t { system, user, assistant, tool };

constexpr auto enum_texts(AutonomousMessageRole) {
  using enum AutonomousMessageRole;
  return std::to_array<foundation::EnumText<AutonomousMessageRole>>(
      {{system, "system"}, {user, "user"}, {assistant, "assistant"}, {tool, "tool"}});
}

// One entry of the loop transcript; written as {"role", "content"}.
struct AutonomousMessage {
  AutonomousMessageRole role = AutonomousMessageRole::user;
  std::string content;

  friend bool operator==(const AutonomousMessage&, const AutonomousMessage&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AutonomousMessage;
    return closed_record("AutonomousMessage", required(&T::role, "role"),
                         required(&T::content, "content"));
  }
};

// What one step proposal decided.
struct SynthesisPending {};  // no model call: the pipeline's own synthesis writes the answer
struct ToolCalls {
  std::string assistant_text;  // the model's reply text of the step
  std::vector<tool_proposals::CapabilityToolProposal> proposals;
};
struct FinalResponse {
  std::string text;
};
using AutonomousStepOutcome = std::variant<SynthesisPending, ToolCalls, FinalResponse>;

// A tool call that ran (its receipt may still say it did not succeed).
struct AutonomousStepResult {
  std::string content;  // the tool-role message
  bool success = false;
};

struct AutonomousLoopResult {
  std::string final_response;  // trimmed; empty when synthesis_pending
  std::vector<AutonomousMessage> messages;
  std::size_t model_steps = 0;
  std::size_t tool_ticks = 0;
  bool synthesis_pending = false;
};

enum class AutonomousLoopFailureKind : std::uint8_t { cancelled, empty_final_response, failed };

struct AutonomousLoopFailure {
  AutonomousLoopFailureKind kind = AutonomousLoopFailureKind::failed;
  std::optional<ChatTurnError> error;  // present exactly for `failed`: the explanation's error
};

// The turn error of a loop failure: "turn_cancelled" or "turn_autonomous_final_empty" at stage
// "tool_loop", or the carried error unchanged.
ChatTurnError loop_failure_turn_error(AutonomousLoopFailure failure, std::string_view turn_id);

// Where the loop reports tool calls and its answer. Calls arrive on the loop's thread.
class AutonomousLoopObserver {
 public:
  virtual ~AutonomousLoopObserver() = default;
  // `step_index` counts tool calls started in the turn, from 0; the loop passes no total.
  virtual void step_started(std::size_t step_index, std::optional<std::size_t> total_steps,
                            std::string_view tool_name) = 0;
  virtual void step_completed(std::size_t step_index, std::string_view tool_name,
                              bool success) = 0;
  // Once, on a final or recovered answer.
  virtual void finalized() = 0;
};

// The three operations the pipeline lends the loop.
class AutonomousLoopOperations {
 public:
  virtual ~AutonomousLoopOperations() = default;
  // `step` counts from 1.
  virtual std::expected<AutonomousStepOutcome, ChatTurnError> propose_step(
      std::span<const AutonomousMessage> messages, std::size_t step) = 0;
  virtual std::expected<AutonomousStepResult, ChatTurnError> execute_step(
      tool_proposals::CapabilityToolProposal proposal, std::size_t step_index) = 0;
  // `failure` is present exactly for the origins model and tool.
  virtual std::expected<std::string, ChatTurnError> explain_failure(
      answers::AutonomousFailureOrigin origin, std::optional<ChatTurnError> failure,
      std::size_t step) = 0;
};

inline constexpr std::string_view kMidFlightCorrectionPrefix = "[User Mid-Flight Correction: ";

// Appends every steering text already waiting, trimmed, as a "user" message
// "[User Mid-Flight Correction: " + the text as a JSON string literal + "]". Blank texts are
// dropped. Never blocks. Returns the number appended.
std::size_t drain_steering(ActiveTurnControl& control, std::vector<AutonomousMessage>& messages);

// The loop's result for an explanation: EmptyFinalResponse when it is blank once trimmed;
// otherwise the trimmed text appended as an "assistant" message and `finalized` called.
std::expected<AutonomousLoopResult, AutonomousLoopFailure> recovered_loop_result(
    std::vector<AutonomousMessage> messages, std::string_view explanation,
    std::size_t model_steps, std::size_t tool_ticks, AutonomousLoopObserver& observer);

// Runs the loop over `messages` (the seeded transcript) with at most `max_steps` steps (0 runs
// one). Errors of propose_step and execute_step go to explain_failure; only an error of
// explain_failure ends the loop as `failed`.
std::expected<AutonomousLoopResult, AutonomousLoopFailure> run_autonomous_tool_loop_with_recovery(
    std::vector<AutonomousMessage> messages, ActiveTurnControl& control, std::size_t max_steps,
    AutonomousLoopObserver& observer, AutonomousLoopOperations& operations);

}  // namespace vask::turns::pipeline
