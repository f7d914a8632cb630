#include "turns/pipeline/autonomous_loop_stage.hpp"

#include <gtest/gtest.h>

#include "turns/pipeline/autonomous_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

class QuietObserver : public AutonomousLoopObserver {
 public:
  void step_started(std::size_t, std::optional<std::size_t>, std::string_view) override {}
  void step_completed(std::size_t, std::string_view, bool success) override {
    outcomes.push_back(success);
  }
  void finalized() override { ++finalized_count; }
  std::vector<bool> outcomes;
  int finalized_count = 0;
};

constexpr std::string_view kListNotesReply =
    R"({"proposals":[{"capabilityId":"files.list","arguments":{"path":"notes"}}]})";

// The turn's real loop operations over a scripted model, scripted contracts and scripted tools.
class LoopStageTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  LoopStageTest() {
    turn.answer_output_tokens = 700;
    execution.decision.normalized_goals.push_back({"goal-1", "list", {}});
  }

  std::expected<AutonomousLoopStageOutcome, ChatTurnError> run() {
    TurnLoopOperations operations(proposal, step_execution, explanation);
    return run_autonomous_loop_stage(slots, control, observer, operations, "list my notes",
                                     "turn-8", planning);
  }

  testing::ScriptedContracts contracts;
  testing::ScriptedPorts ports;
  routing::TurnExecutionContext execution;
  AutonomousTurnInputs turn{"turn-8", "list my notes", logger, completer, slots};
  AutonomousStepProposalInputs proposal{turn, contracts,
                                        testing::tool_contract({"files.list", "files.read"}),
                                        "tool_8", 300};
  AutonomousStepExecutionInputs step_execution{turn, ports, execution};
  FailureExplanationContext explanation{turn, "turn.explanation", "tool_8"};
  std::shared_ptr<SteeringChannel> steering = std::make_shared<SteeringChannel>();
  foundation::CancellationToken token;
  ActiveTurnControl control{token, steering};
  QuietObserver observer;
  std::optional<Json> planning = Json{{"modelPlanDigest", "abc"}};
};

TEST_F(LoopStageTest, AnAnsweredLoopMergesItsReceiptsAndKeepsItsAnswer) {
  completer.answer(std::string(kListNotesReply));
  completer.answer(R"({"finalResponse":"Two notes.","evidenceDisposition":"complete",)"
                   R"("followUpSuggestions":["Open the first","Summarise them"]})");
  const auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().code;
  EXPECT_EQ(outcome->final_answer, "Two notes.");
  EXPECT_EQ(outcome->follow_up_suggestions,
            (std::vector<std::string>{"Open the first", "Summarise them"}));
  EXPECT_EQ(outcome->execution_records.size(), 1u);
  EXPECT_EQ(outcome->ephemeral_tool_results.size(), 1u);
  EXPECT_EQ((*planning)["modelPlanDigest"], "abc");
  EXPECT_EQ((*planning)["atomicExecution"],
            (Json{{"intermediateModelSteps", Json::array({Json{{"call", "tool_8_step_1"}}})},
                  {"finalResponse", Json{{"call", "tool_8_step_2"}}},
                  {"modelSteps", 2},
                  {"toolTicks", 1}}));
  EXPECT_FALSE(planning->contains("deliveryContract"));
  EXPECT_EQ(observer.finalized_count, 1);
}

TEST_F(LoopStageTest, AFailedToolIsExplainedAndTheExplanationAnswers) {
  ports.refuse = tool_proposals::ToolProposalError::native_path_unavailable();
  completer.answer(std::string(kListNotesReply));
  completer.answer(R"({"finalResponse":"The folder could not be read.",)"
                   R"("evidenceDisposition":"limited"})");
  const auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().code;
  EXPECT_EQ(outcome->final_answer, "The folder could not be read.");
  EXPECT_EQ(completer.requests[1].label, "tool_8_failure_explanation");
  ASSERT_TRUE(outcome->delivery_receipt);
  EXPECT_EQ(outcome->delivery_receipt->delivery_tier, DeliveryTierV1::explained_stop);
  EXPECT_EQ((*planning)["deliveryContract"]["deliveryTier"], "explained_stop");
  EXPECT_EQ(observer.outcomes, std::vector<bool>{false});
}

TEST_F(LoopStageTest, AnExplanationTheModelCannotGiveFailsWithTheStaticFallback) {
  ports.refuse = tool_proposals::ToolProposalError::native_path_unavailable();
  completer.answer(std::string(kListNotesReply));
  completer.fail(ChatTurnError::make("turn_air_gap_blocked", "cloud", "turn-8", "air gap"));
  const auto outcome = run();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_air_gap_blocked");
  EXPECT_EQ(outcome.error().delivery_receipt->delivery_tier, DeliveryTierV1::static_fallback);
}

TEST_F(LoopStageTest, SynthesisPendingHandsTheCorrectionsToThePipeline) {
  proposal.retrieval_synthesis = true;
  ports.result = Json{{"pages", Json::array()}};
  completer.answer(R"({"proposals":[{"capabilityId":"web.public.retrieve","arguments":{}}]})");
  steering->send("only this week");
  const auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().code;
  EXPECT_FALSE(outcome->final_answer);
  EXPECT_EQ(outcome->mid_flight_corrections,
            std::vector<std::string>{"[User Mid-Flight Correction: \"only this week\"]"});
  EXPECT_EQ((*planning)["atomicExecution"]["synthesisPending"], true);
  EXPECT_EQ((*planning)["atomicExecution"]["modelSteps"], 1);
}

TEST_F(LoopStageTest, CancellationKeepsTheEffectsAlreadyDone) {
  completer.answer(std::string(kListNotesReply));
  ports.on_execute = [&] {
    collections.update_completed_effects([](CompletedEffectSetV1& set) {
      set.schema_version = 1;
      set.effects.push_back({"r-1", "files.list", "k", "e", "v", {}, {}, {}});
    });
    token.cancel();
  };
  const auto outcome = run();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_cancelled");
  EXPECT_EQ(outcome.error().stage, "tool_loop");
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
  EXPECT_FALSE(planning->contains("atomicExecution"));
}

TEST_F(LoopStageTest, AnAnswerWithoutAModelReceiptIsRefused) {
  class AnswerAtOnce : public AutonomousLoopOperations {
   public:
    std::expected<AutonomousStepOutcome, ChatTurnError> propose_step(
        std::span<const AutonomousMessage>, std::size_t) override {
      return FinalResponse{"done"};
    }
    std::expected<AutonomousStepResult, ChatTurnError> execute_step(
        tool_proposals::CapabilityToolProposal, std::size_t) override {
      return AutonomousStepResult{};
    }
    std::expected<std::string, ChatTurnError> explain_failure(
        answers::AutonomousFailureOrigin, std::optional<ChatTurnError>, std::size_t) override {
      return std::string();
    }
  } operations;
  const auto outcome = run_autonomous_loop_stage(slots, control, observer, operations, "task",
                                                 "turn-8", planning);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_autonomous_receipt_missing");
  EXPECT_EQ(outcome.error().diagnostic,
            "the autonomous loop completed without a content-model receipt");
}

TEST(LoopDeliveryCapability, PrefersTheFirstOfficeExport) {
  EXPECT_EQ(loop_delivery_capability(std::vector<std::string>{
                "files.read", "deliverables.export_financial_xlsx"}),
            "deliverables.export_financial_xlsx");
  EXPECT_EQ(loop_delivery_capability(std::vector<std::string>{"files.read"}), "files.read");
  EXPECT_EQ(loop_delivery_capability({}), "turn.explanation");
}

}  // namespace
}  // namespace vask::turns::pipeline
