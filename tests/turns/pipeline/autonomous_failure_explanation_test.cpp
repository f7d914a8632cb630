#include "turns/pipeline/autonomous_failure_explanation.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using answers::AutonomousFailureOrigin;
using foundation::Json;

constexpr std::string_view kExplanation =
    R"({"finalResponse":"The list was read; the copy could not be made.",)"
    R"("evidenceDisposition":"limited"})";

AutonomousTurnInputs explanation_inputs(testing::AutonomousFixture& fixture,
                                        std::string task) {
  AutonomousTurnInputs inputs{"turn-7", std::move(task), fixture.logger, fixture.completer,
                              fixture.slots};
  inputs.answer_output_tokens = 1024;
  return inputs;
}

class FailureExplanationTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  AutonomousTurnInputs inputs = explanation_inputs(*this, "copy my notes");
  FailureExplanationContext context{inputs, "turn.explanation", "turn-7"};

  void add_completed_effect() {
    collections.update_completed_effects([](CompletedEffectSetV1& set) {
      set.schema_version = 1;
      set.effects.push_back({"receipt-1", "files.list", "files.list.completed", "e", "v", {}, {},
                             {}});
    });
  }
  std::optional<DeliverableReductionReceiptV1> stored_receipt() {
    return **slots.delivery_receipt.lock();
  }
};

TEST_F(FailureExplanationTest, AStepLimitIsExplainedWithItsTierFromTheCompletedEffects) {
  struct Case {
    bool with_effect;
    DeliveryTierV1 tier;
    int logged_tier;
  };
  for (const auto& c : {Case{false, DeliveryTierV1::explained_stop, 4},
                        Case{true, DeliveryTierV1::salvaged, 3}}) {
    testing::AutonomousFixture fresh;
    AutonomousTurnInputs fresh_inputs = explanation_inputs(fresh, "copy my notes");
    FailureExplanationContext run{fresh_inputs, "turn.explanation", "turn-7"};
    if (c.with_effect) {
      fresh.collections.update_completed_effects([](CompletedEffectSetV1& set) {
        set.schema_version = 1;
        set.effects.push_back({"r-1", "files.list", "k", "e", "v", {}, {}, {}});
      });
    }
    fresh.completer.answer(std::string(kExplanation));
    const auto text =
        explain_autonomous_failure(run, AutonomousFailureOrigin::step_limit, std::nullopt, 8);
    ASSERT_TRUE(text) << text.error().code;
    EXPECT_EQ(*text, "The list was read; the copy could not be made.");
    ASSERT_EQ(fresh.completer.requests.size(), 1u);
    const auto& request = fresh.completer.requests[0];
    EXPECT_EQ(request.label, "turn-7_failure_explanation");
    EXPECT_EQ(request.stage, context_capacity::LocalInferencePhase::answer_synthesis);
    EXPECT_NE(request.contract.find("turn_autonomous_step_limit"),
              std::string::npos);
    const auto receipt = **fresh.slots.delivery_receipt.lock();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->delivery_tier, c.tier);
    EXPECT_EQ(receipt->terminal_code, "turn_autonomous_step_limit");
    EXPECT_EQ(fresh.model_receipts(),
              (std::vector{Json{{"call", "turn-7_failure_explanation"}}}));
    const auto events = fresh.events_named("turn.delivery_failure_explained");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "info");
    EXPECT_EQ(events[0]["fields"],
              (Json{{"turnDigest", foundation::sha256_hex("turn-7")},
                    {"deliveryTier", c.logged_tier},
                    {"failureCode", "turn_autonomous_step_limit"},
                    {"completedEffectCount", c.with_effect ? 1 : 0},
                    {"reductionCount", 0}}));
  }
}

TEST_F(FailureExplanationTest, AFailureTheModelMayNotExplainGetsTheStaticFallback) {
  const std::vector<ChatTurnError> causes = {
      ChatTurnError::make("data_storage_failed", "persistence", "turn-7", "disk full"),
      ChatTurnError::make("turn_air_gap_blocked", "cloud", "turn-7", "air gap"),
  };
  for (const auto& cause : causes) {
    testing::AutonomousFixture fresh;
    AutonomousTurnInputs fresh_inputs = explanation_inputs(fresh, "task");
    FailureExplanationContext run{fresh_inputs, "turn.explanation", "turn-7"};
    const auto text = explain_autonomous_failure(run, AutonomousFailureOrigin::tool, cause, 2);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code, cause.code);
    ASSERT_TRUE(text.error().delivery_receipt);
    EXPECT_EQ(text.error().delivery_receipt->delivery_tier, DeliveryTierV1::static_fallback);
    EXPECT_EQ(text.error().delivery_receipt->capability_id, "turn.explanation");
    EXPECT_TRUE(fresh.completer.requests.empty());
    const auto events = fresh.events_named("turn.delivery_static_fallback");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["fields"]["deliveryTier"], 5);
    EXPECT_EQ(events[0]["fields"]["causeCode"], cause.code);
  }
}

TEST_F(FailureExplanationTest, AFailedExplanationCallReturnsItsOwnErrorWithTheStaticFallback) {
  completer.fail(ChatTurnError::make("local_completion_watchdog_timeout", "local_model", "turn-7",
                                     "the worker did not answer"));
  const auto text = explain_autonomous_failure(
      context, AutonomousFailureOrigin::tool,
      ChatTurnError::make("turn_native_execution_failed", "execution", "turn-7", "failed"), 3);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().code, "local_completion_watchdog_timeout");
  EXPECT_EQ(text.error().delivery_receipt->delivery_tier, DeliveryTierV1::static_fallback);
  const auto events = events_named("turn.delivery_explanation_failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "error");
  EXPECT_EQ(events[0]["fields"]["causeCode"], "local_completion_watchdog_timeout");
  EXPECT_EQ(events[0]["fields"]["completedEffectCount"], 0);
  EXPECT_FALSE(stored_receipt());
}

TEST_F(FailureExplanationTest, AReceiptTheFailureCarriesGoesToTheSlotUnchanged) {
  add_completed_effect();
  auto reduced = *DeliverableReductionReceiptV1::create(
      "deliverables.export_executive_docx", DeliveryTierV1::reduced,
      {{"$.sections", DeliverableFieldClassV1::structural, DeliverableReductionReasonV1::absent,
        std::nullopt}},
      std::nullopt, std::nullopt);
  auto cause = ChatTurnError::make("document_evidence_contract_invalid", "tool_proposal",
                                   "turn-7", "bad evidence")
                   .with_delivery_receipt(reduced);
  completer.answer(std::string(kExplanation));
  ASSERT_TRUE(explain_autonomous_failure(context, AutonomousFailureOrigin::model, cause, 1));
  EXPECT_EQ(stored_receipt(), reduced);
  const auto events = events_named("turn.delivery_failure_explained");
  EXPECT_EQ(events[0]["fields"]["deliveryTier"], 3);
  EXPECT_EQ(events[0]["fields"]["reductionCount"], 1);
}

TEST_F(FailureExplanationTest, ARejectedExplanationLeavesTheSlotsAlone) {
  struct Case {
    std::string reply;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"not json at all", "turn_failure_explanation_invalid"},
      {R"({"finalResponse":"See https://unverified.example/ for more.",)"
       R"("evidenceDisposition":"limited"})",
       "turn_failure_explanation_evidence_invalid"},
  };
  for (const auto& c : cases) {
    completer.answer(c.reply);
    const auto text = explain_autonomous_failure(
        context, AutonomousFailureOrigin::empty_final_response, std::nullopt, 4);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code, c.code);
    EXPECT_EQ(text.error().stage, "synthesis");
    EXPECT_EQ(text.error().delivery_receipt->delivery_tier, DeliveryTierV1::static_fallback);
    EXPECT_TRUE(model_receipts().empty());
    EXPECT_FALSE(stored_receipt());
  }
  EXPECT_TRUE(events_named("turn.delivery_failure_explained").empty());
}

}  // namespace
}  // namespace vask::turns::pipeline
