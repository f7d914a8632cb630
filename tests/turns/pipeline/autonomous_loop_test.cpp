#include "turns/pipeline/autonomous_loop.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::pipeline {
namespace {

using answers::AutonomousFailureOrigin;
using tool_proposals::CapabilityToolProposal;

struct LoopEvent {
  std::string kind;
  std::size_t index = 0;
  std::string tool;
  bool success = false;
  friend bool operator==(const LoopEvent&, const LoopEvent&) = default;
};

class RecordingObserver : public AutonomousLoopObserver {
 public:
  void step_started(std::size_t index, std::optional<std::size_t> total,
                    std::string_view tool) override {
    EXPECT_FALSE(total.has_value());
    events.push_back({"started", index, std::string(tool), false});
  }
  void step_completed(std::size_t index, std::string_view tool, bool success) override {
    events.push_back({"completed", index, std::string(tool), success});
  }
  void finalized() override { events.push_back({"finalized", 0, "", false}); }
  std::vector<LoopEvent> events;
};

struct Explanation {
  AutonomousFailureOrigin origin;
  std::optional<std::string> failure_code;
  std::size_t step;
};

// Operations driven by small closures; every call is recorded.
class ScriptedOperations : public AutonomousLoopOperations {
 public:
  std::function<std::expected<AutonomousStepOutcome, ChatTurnError>(
      std::span<const AutonomousMessage>, std::size_t)>
      propose;
  std::function<std::expected<AutonomousStepResult, ChatTurnError>(const CapabilityToolProposal&,
                                                                    std::size_t)>
      execute = [](const CapabilityToolProposal& proposal, std::size_t) {
        return AutonomousStepResult{"result of " + proposal.capability_id, true};
      };
  std::function<std::expected<std::string, ChatTurnError>()> explain = [] {
    return std::string("  what happened  \n");
  };

  std::expected<AutonomousStepOutcome, ChatTurnError> propose_step(
      std::span<const AutonomousMessage> messages, std::size_t step) override {
    seen_transcripts.emplace_back(messages.begin(), messages.end());
    return propose(messages, step);
  }
  std::expected<AutonomousStepResult, ChatTurnError> execute_step(
      CapabilityToolProposal proposal, std::size_t step_index) override {
    executed.push_back(proposal.capability_id);
    return execute(proposal, step_index);
  }
  std::expected<std::string, ChatTurnError> explain_failure(
      AutonomousFailureOrigin origin, std::optional<ChatTurnError> failure,
      std::size_t step) override {
    explanations.push_back(
        {origin, failure ? std::optional(failure->code) : std::nullopt, step});
    return explain();
  }

  std::vector<std::vector<AutonomousMessage>> seen_transcripts;
  std::vector<std::string> executed;
  std::vector<Explanation> explanations;
};

ToolCalls batch(std::vector<std::string> ids, std::string text = "calling") {
  ToolCalls calls{std::move(text), {}};
  for (auto& id : ids) calls.proposals.push_back({std::move(id), foundation::Json::object()});
  return calls;
}

ChatTurnError failure(std::string_view code) {
  return ChatTurnError::make(code, "tool_proposal", "turn-1", "it failed");
}

class AutonomousLoopTest : public ::testing::Test {
 protected:
  std::shared_ptr<SteeringChannel> steering = std::make_shared<SteeringChannel>();
  foundation::CancellationToken token;
  ActiveTurnControl control{token, steering};
  RecordingObserver observer;
  ScriptedOperations ops;

  std::expected<AutonomousLoopResult, AutonomousLoopFailure> run(std::size_t max_steps = 8) {
    return run_autonomous_tool_loop_with_recovery(
        {{AutonomousMessageRole::user, "do the task"}}, control, max_steps, observer, ops);
  }
};

TEST_F(AutonomousLoopTest, EightToolStepsThenOneStepLimitExplanation) {
  ops.propose = [](auto, std::size_t step) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    return batch({"files.list"}, "step " + std::to_string(step));
  };
  const auto result = run(8);
  ASSERT_TRUE(result);
  EXPECT_EQ(ops.seen_transcripts.size(), 8u);
  EXPECT_EQ(ops.executed.size(), 8u);
  ASSERT_EQ(ops.explanations.size(), 1u);
  EXPECT_EQ(ops.explanations[0].origin, AutonomousFailureOrigin::step_limit);
  EXPECT_EQ(ops.explanations[0].failure_code, std::nullopt);
  EXPECT_EQ(ops.explanations[0].step, 8u);
  EXPECT_EQ(result->model_steps, 9u);
  EXPECT_EQ(result->tool_ticks, 8u);
  EXPECT_EQ(result->final_response, "what happened");
  EXPECT_FALSE(result->synthesis_pending);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(observer.events[2 * i], (LoopEvent{"started", i, "files.list", false}));
  }
  EXPECT_EQ(observer.events.back().kind, "finalized");
  EXPECT_EQ(observer.events.size(), 17u);
}

TEST_F(AutonomousLoopTest, ALimitOfZeroOrOneRunsOneStep) {
  for (const std::size_t limit : {0u, 1u}) {
    ScriptedOperations fresh;
    fresh.propose = [](auto, std::size_t) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
      return batch({"files.read"});
    };
    RecordingObserver quiet;
    const auto result = run_autonomous_tool_loop_with_recovery({}, control, limit, quiet, fresh);
    ASSERT_TRUE(result) << limit;
    EXPECT_EQ(fresh.executed.size(), 1u);
    ASSERT_EQ(fresh.explanations.size(), 1u);
    EXPECT_EQ(fresh.explanations[0].step, 1u);
    EXPECT_EQ(result->model_steps, 2u);
  }
}

TEST_F(AutonomousLoopTest, AFinalAnswerIsTrimmedAndEndsTheLoop) {
  ops.propose = [](auto, std::size_t step) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    if (step == 1) return batch({"a.one", "a.two"});
    if (step == 2) return batch({"a.three", "a.four"});
    return FinalResponse{"   The folder holds four files.\n"};
  };
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->final_response, "The folder holds four files.");
  EXPECT_EQ(result->messages.back(),
            (AutonomousMessage{AutonomousMessageRole::assistant, "The folder holds four files."}));
  EXPECT_EQ(result->model_steps, 3u);
  EXPECT_EQ(result->tool_ticks, 4u);
  EXPECT_TRUE(ops.explanations.empty());
  EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(),
                       LoopEvent{"finalized", 0, "", false}),
            1);
  // Transcript seen by step 3: the task, then per step the assistant text and two tool results.
  ASSERT_EQ(ops.seen_transcripts[2].size(), 7u);
  EXPECT_EQ(ops.seen_transcripts[2][1].role, AutonomousMessageRole::assistant);
  EXPECT_EQ(ops.seen_transcripts[2][2],
            (AutonomousMessage{AutonomousMessageRole::tool, "result of a.one"}));
}

TEST_F(AutonomousLoopTest, BlankAnswersAndEmptyBatchesAreExplained) {
  struct Case {
    AutonomousStepOutcome outcome;
    AutonomousFailureOrigin origin;
  };
  const std::vector<Case> cases = {
      {FinalResponse{" \n\t"}, AutonomousFailureOrigin::empty_final_response},
      {batch({}, "nothing to run"), AutonomousFailureOrigin::empty_tool_call_batch},
  };
  for (const auto& c : cases) {
    ScriptedOperations fresh;
    fresh.propose = [&](auto, std::size_t) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
      return c.outcome;
    };
    RecordingObserver quiet;
    const auto result = run_autonomous_tool_loop_with_recovery(
        {{AutonomousMessageRole::user, "task"}}, control, 8, quiet, fresh);
    ASSERT_TRUE(result);
    ASSERT_EQ(fresh.explanations.size(), 1u);
    EXPECT_EQ(fresh.explanations[0].origin, c.origin);
    EXPECT_EQ(fresh.explanations[0].failure_code, std::nullopt);
    EXPECT_EQ(result->model_steps, 2u);
    // Neither the blank answer nor the empty batch's text entered the transcript.
    ASSERT_EQ(result->messages.size(), 2u);
    EXPECT_EQ(result->messages[1].content, "what happened");
  }
}

TEST_F(AutonomousLoopTest, ABlankExplanationFailsWithEmptyFinalResponse) {
  ops.propose = [](auto, std::size_t) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    return FinalResponse{"   "};
  };
  ops.explain = [] { return std::string("\n "); };
  const auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, AutonomousLoopFailureKind::empty_final_response);
  const auto error = loop_failure_turn_error(result.error(), "turn-1");
  EXPECT_EQ(error.code, "turn_autonomous_final_empty");
  EXPECT_EQ(error.stage, "tool_loop");
  EXPECT_EQ(error.diagnostic, "the content model returned an empty final response");
  EXPECT_TRUE(observer.events.empty());
}

TEST_F(AutonomousLoopTest, AFailedExplanationReplacesTheFailureItExplains) {
  ops.propose = [](auto, std::size_t) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    return std::unexpected(failure("turn_tool_contract_invalid"));
  };
  ops.explain = []() -> std::expected<std::string, ChatTurnError> {
    return std::unexpected(failure("local_completion_timeout"));
  };
  const auto result = run();
  ASSERT_FALSE(result);
  ASSERT_EQ(ops.explanations.size(), 1u);
  EXPECT_EQ(ops.explanations[0].origin, AutonomousFailureOrigin::model);
  EXPECT_EQ(ops.explanations[0].failure_code, "turn_tool_contract_invalid");
  EXPECT_EQ(result.error().kind, AutonomousLoopFailureKind::failed);
  EXPECT_EQ(loop_failure_turn_error(result.error(), "turn-1").code, "local_completion_timeout");
}

TEST_F(AutonomousLoopTest, ASteeringTextDuringABatchStopsItAfterTheRunningTool) {
  ops.propose = [](auto, std::size_t step) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    if (step == 1) return batch({"t.one", "t.two", "t.three"});
    return FinalResponse{"done"};
  };
  ops.execute = [&](const CapabilityToolProposal& proposal, std::size_t) {
    if (proposal.capability_id == "t.one") steering->send("  use the \"other\" folder\n");
    return AutonomousStepResult{"one ran", true};
  };
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_EQ(ops.executed, std::vector<std::string>{"t.one"});
  EXPECT_EQ(result->tool_ticks, 1u);
  EXPECT_EQ(result->model_steps, 2u);
  ASSERT_EQ(ops.seen_transcripts.size(), 2u);
  const auto& seen = ops.seen_transcripts[1];
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2], (AutonomousMessage{AutonomousMessageRole::tool, "one ran"}));
  EXPECT_EQ(seen[3], (AutonomousMessage{AutonomousMessageRole::user,
                                        "[User Mid-Flight Correction: \"use the \\\"other\\\" "
                                        "folder\"]"}));
  EXPECT_EQ(observer.events.size(), 3u);  // started, completed, finalized
}

TEST_F(AutonomousLoopTest, ACorrectionInTheLastAllowedStepLeadsToTheStepLimit) {
  ops.propose = [](auto, std::size_t) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    return batch({"t.one", "t.two"});
  };
  ops.execute = [&](const CapabilityToolProposal&, std::size_t) {
    steering->send("stop there");
    return AutonomousStepResult{"ran", true};
  };
  const auto result = run(2);
  ASSERT_TRUE(result);
  EXPECT_EQ(ops.executed.size(), 2u);  // one call per step
  ASSERT_EQ(ops.explanations.size(), 1u);
  EXPECT_EQ(ops.explanations[0].origin, AutonomousFailureOrigin::step_limit);
  EXPECT_EQ(result->tool_ticks, 2u);
}

TEST_F(AutonomousLoopTest, BlankSteeringTextsChangeNothing) {
  steering->send(" \t\n");
  std::vector<AutonomousMessage> messages;
  EXPECT_EQ(drain_steering(control, messages), 0u);
  EXPECT_TRUE(messages.empty());
  steering->send("first");
  steering->send("line\nbreak\x01");
  EXPECT_EQ(drain_steering(control, messages), 2u);
  EXPECT_EQ(messages[1].content, "[User Mid-Flight Correction: \"line\\nbreak\\u0001\"]");
}

TEST_F(AutonomousLoopTest, AFailedSecondToolIsExplainedWithItsError) {
  ops.propose = [](auto, std::size_t step) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    if (step == 1) return batch({"t.zero"});
    return batch({"t.one", "t.two", "t.three"});
  };
  ops.execute = [](const CapabilityToolProposal& proposal,
                   std::size_t) -> std::expected<AutonomousStepResult, ChatTurnError> {
    if (proposal.capability_id == "t.two") {
      return std::unexpected(failure("turn_native_execution_failed"));
    }
    return AutonomousStepResult{"ok", true};
  };
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_EQ(ops.executed, (std::vector<std::string>{"t.zero", "t.one", "t.two"}));
  ASSERT_EQ(ops.explanations.size(), 1u);
  EXPECT_EQ(ops.explanations[0].origin, AutonomousFailureOrigin::tool);
  EXPECT_EQ(ops.explanations[0].failure_code, "turn_native_execution_failed");
  EXPECT_EQ(ops.explanations[0].step, 2u);
  EXPECT_EQ(result->tool_ticks, 2u);
  EXPECT_EQ(result->model_steps, 3u);
  EXPECT_EQ(observer.events[5], (LoopEvent{"completed", 2, "t.two", false}));
}

TEST_F(AutonomousLoopTest, SynthesisPendingStopsWithoutTellingTheObserver) {
  ops.propose = [](auto, std::size_t step) -> std::expected<AutonomousStepOutcome, ChatTurnError> {
    if (step == 1) return batch({"web.public.retrieve"});
    return SynthesisPending{};
  };
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->synthesis_pending);
  EXPECT_EQ(result->final_response, "");
  EXPECT_EQ(result->model_steps, 1u);
  EXPECT_EQ(result->tool_ticks, 1u);
  EXPECT_EQ(observer.events.size(), 2u);
}

// Cancellation at each point the loop tests it: the loop stops there, whatever the operation
// returned, and earlier tool calls stay done.
TEST_F(AutonomousLoopTest, CancellationEndsTheTurnAtEachPoint) {
  enum class Point { before_start, during_proposal, during_failed_proposal, between_tools,
                     during_failed_tool };
  struct Case {
    Point point;
    std::vector<std::string> executed;
  };
  const std::vector<Case> cases = {
      {Point::before_start, {}},
      {Point::during_proposal, {"t.one", "t.two"}},
      {Point::during_failed_proposal, {"t.one", "t.two"}},
      {Point::between_tools, {"t.one"}},
      {Point::during_failed_tool, {"t.one"}},
  };
  for (const auto& c : cases) {
    foundation::CancellationToken cancel;
    auto channel = std::make_shared<SteeringChannel>();
    ActiveTurnControl turn{cancel, channel};
    ScriptedOperations fresh;
    fresh.propose = [&](auto, std::size_t step)
        -> std::expected<AutonomousStepOutcome, ChatTurnError> {
      if (step == 1) return batch({"t.one", "t.two"});
      cancel.cancel();
      if (c.point == Point::during_failed_proposal) return std::unexpected(failure("x_failed"));
      return FinalResponse{"answer"};
    };
    fresh.execute = [&](const CapabilityToolProposal&,
                        std::size_t) -> std::expected<AutonomousStepResult, ChatTurnError> {
      if (c.point == Point::between_tools) cancel.cancel();
      if (c.point == Point::during_failed_tool) {
        cancel.cancel();
        return std::unexpected(failure("turn_native_execution_failed"));
      }
      return AutonomousStepResult{"ok", true};
    };
    if (c.point == Point::before_start) cancel.cancel();
    RecordingObserver quiet;
    const auto result = run_autonomous_tool_loop_with_recovery(
        {{AutonomousMessageRole::user, "task"}}, turn, 8, quiet, fresh);
    ASSERT_FALSE(result) << static_cast<int>(c.point);
    EXPECT_EQ(result.error().kind, AutonomousLoopFailureKind::cancelled);
    EXPECT_EQ(fresh.executed, c.executed);
    EXPECT_TRUE(fresh.explanations.empty());
    const auto error = loop_failure_turn_error(result.error(), "turn-1");
    EXPECT_EQ(error.code, "turn_cancelled");
    EXPECT_EQ(error.stage, "tool_loop");
    EXPECT_EQ(error.diagnostic, "the active autonomous turn was cancelled");
  }
}

TEST(AutonomousMessageJson, WritesRoleThenContentWithQuotesEscaped) {
  const AutonomousMessage message{AutonomousMessageRole::tool, R"({"name":"a "quoted" file"})"};
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(message)),
            R"({"role":"tool","content":"{\"name\":\"a \"quoted\" file\"}"})");
}

}  // namespace
}  // namespace vask::turns::pipeline
