#include "turns/pipeline/autonomous_final_replies.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/autonomous_final_response.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

constexpr std::string_view kValidAnswer =
    R"({"finalResponse":"  Three files were renamed. ","evidenceDisposition":"complete"})";

class FinalRepliesTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  FinalRepliesTest() {
    const Json contract = answers::require_autonomous_final_response(
        Json{{"autonomousMessages", Json::array()}}, true, std::nullopt);
    call.step = 3;
    call.attempt_label = "turn-9_step_3";
    call.contract_text = foundation::write_compact_json(contract);
    call.digests = answers::structured_contract_digests(call.contract_text);
    inputs.research_evidence = &research;
  }

  void add_effect() {
    collections.update_completed_effects([](CompletedEffectSetV1& set) {
      set.schema_version = 1;
      set.effects.push_back({"r-1", "files.move", "k", "e", "v", {}, {}, {}});
    });
  }

  testing::ScriptedResearchEvidence research;
  AutonomousTurnInputs inputs{"turn-9", "rename my files", logger, completer, slots};
  AutonomousStepCall call;
};

TEST_F(FinalRepliesTest, AValidFinalAnswerEndsTheStepWithItsEvidenceKept) {
  const auto answer = handle_autonomous_final_response_reply(inputs, call, kValidAnswer);
  ASSERT_TRUE(answer);
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->text, "Three files were renamed.");
  EXPECT_TRUE(completer.requests.empty());
  const auto events = events_named("turn.autonomous_final_response.validated");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["evidenceDisposition"], "complete");
}

TEST_F(FinalRepliesTest, AnInvalidAnswerOnAProposalStepIsLeftForTheProposalReader) {
  const auto answer = handle_autonomous_final_response_reply(
      inputs, call, R"({"proposals":[{"capabilityId":"files.list","arguments":{}}]})");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_TRUE(completer.requests.empty());
}

TEST_F(FinalRepliesTest, AnInvalidAnswerOnAFinalOnlyStepGetsOneStructureRepair) {
  call.final_response_only = true;
  completer.answer(std::string(kValidAnswer));
  const auto answer = handle_autonomous_final_response_reply(inputs, call, "Three files renamed.");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)->text, "Three files were renamed.");
  ASSERT_EQ(completer.requests.size(), 1u);
  const auto& request = completer.requests[0];
  EXPECT_EQ(request.label, "turn-9_step_3_final_response_repair");
  EXPECT_EQ(request.stage, context_capacity::LocalInferencePhase::research_repair);
  const Json repair = *foundation::read_json(request.contract);
  EXPECT_EQ(repair["tools"], Json::array());
  EXPECT_TRUE(repair.contains("structuralRepair"));
  EXPECT_EQ(model_receipts().size(), 1u);
  const auto rejected = events_named("turn.autonomous_final_response.rejected");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0]["fields"]["contractDigest"], call.digests.contract_digest);
  EXPECT_TRUE(events_named("turn.autonomous_final_response.validated").empty());
}

TEST_F(FinalRepliesTest, AnAnswerStillInvalidAfterItsRepairFailsWithTheCompletedEffects) {
  add_effect();
  call.final_response_only = true;
  completer.answer("still plain prose");
  const auto answer = handle_autonomous_final_response_reply(inputs, call, "plain prose");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "turn_autonomous_final_response_invalid_after_repair");
  EXPECT_EQ(answer.error().stage, "synthesis_repair");
  ASSERT_TRUE(answer.error().completed_effects);
  EXPECT_EQ(answer.error().completed_effects->effects.size(), 1u);
  EXPECT_FALSE(answer.error().retry_safe);
}

TEST_F(FinalRepliesTest, ACompactSelectionAnswerIsPresentedNatively) {
  const auto outcome = handle_compact_selection_reply(inputs, call, "answer", Json::object());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<FinalResponse>(*outcome).text,
            "Two cafes fit.\n- [Cafe A](https://a.example/)");
  EXPECT_EQ(**slots.response_shape_text.lock(), "Two cafes fit.");
  EXPECT_TRUE((**slots.accepted_presented_selection.lock()).has_value());
  EXPECT_TRUE(completer.requests.empty());
}

TEST_F(FinalRepliesTest, OnlyOneSearchRefinementIsGrantedPerTurn) {
  const auto first = handle_compact_selection_reply(inputs, call, "refine", Json::object());
  ASSERT_TRUE(first);
  const auto& calls = std::get<ToolCalls>(*first);
  ASSERT_EQ(calls.proposals.size(), 1u);
  EXPECT_EQ(calls.proposals[0].capability_id, "web.public.retrieve");
  EXPECT_EQ(calls.proposals[0].arguments, (Json{{"query", "quiet cafes near the station"}}));
  EXPECT_EQ(events_named("turn.compact_search_refinement.accepted").size(), 1u);

  const auto second = handle_compact_selection_reply(inputs, call, "refine", Json::object());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, "turn_compact_search_refinement_exhausted");
  EXPECT_EQ(research.permitted, (std::vector<bool>{true, false}));
  EXPECT_TRUE(completer.requests.empty());
}

TEST_F(FinalRepliesTest, ARejectedCompactSelectionFailsWithTheCompletedEffects) {
  add_effect();
  const auto outcome = handle_compact_selection_reply(inputs, call, "garbled", Json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_compact_selection_response_invalid");
  EXPECT_EQ(outcome.error().diagnostic, "selectedResultIds names an unknown result");
  EXPECT_TRUE(outcome.error().completed_effects);
  const auto events = events_named("turn.compact_selection_response.rejected");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"].begin().key(), "diagnostic");
}

TEST_F(FinalRepliesTest, AResearchAnswerWithoutASelectionClearsTheEarlierOne) {
  **slots.accepted_presented_selection.lock() = routing::facts::TrustedPresentedSelection{};
  completer.answer("valid after repair");
  const auto answer =
      handle_research_synthesis_reply(inputs, call, "unsupported claim", Json::object(),
                                      Json::object());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "Prices rose.");
  EXPECT_EQ(completer.requests.size(), 1u);
  EXPECT_FALSE((**slots.accepted_presented_selection.lock()).has_value());

  completer.answer("still unsupported");
  const auto failed = handle_research_synthesis_reply(inputs, call, "unsupported",
                                                      Json::object(), Json::object());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "turn_research_semantic_evidence_invalid");
  EXPECT_EQ(failed.error().diagnostic, "claim c1 has no accepted evidence");
}

TEST_F(FinalRepliesTest, WithoutResearchEvidenceItsRepliesAreUnavailable) {
  inputs.research_evidence = nullptr;
  EXPECT_EQ(handle_compact_selection_reply(inputs, call, "answer", Json::object()).error().code,
            "turn_research_evidence_unavailable");
  EXPECT_EQ(handle_research_synthesis_reply(inputs, call, "valid", Json::object(), Json::object())
                .error()
                .code,
            "turn_research_evidence_unavailable");
}

}  // namespace
}  // namespace vask::turns::pipeline
