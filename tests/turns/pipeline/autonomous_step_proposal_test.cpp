#include "turns/pipeline/autonomous_step_proposal.hpp"

#include <gtest/gtest.h>

#include <map>

#include "foundation/json_reader.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using tool_proposals::CapabilityToolProposalEnvelope;
using tool_proposals::ToolProposalError;
using tool_proposals::ToolProposalParseAttemptV2;

constexpr std::string_view kListReply =
    R"({"proposals":[{"capabilityId":"files.list","arguments":{"path":"notes"}}]})";
constexpr std::string_view kFinalReply =
    R"({"finalResponse":"You have two notes.","evidenceDisposition":"complete"})";

class StepProposalTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  StepProposalTest() {
    turn.answer_output_tokens = 900;
    turn.research_evidence = &research;
  }
  std::expected<AutonomousStepOutcome, ChatTurnError> propose(std::size_t step) {
    return propose_autonomous_step(inputs, messages, step);
  }
  Json sent_contract(std::size_t call) {
    return *foundation::read_json(completer.requests.at(call).contract);
  }
  void complete(std::vector<std::string> ids) {
    auto guard = slots.completed_capabilities.lock();
    for (auto& id : ids) (*guard)->insert(id);
  }

  testing::ScriptedResearchEvidence research;
  testing::ScriptedContracts contracts;
  AutonomousTurnInputs turn{"turn-3", "what notes do I have", logger, completer, slots};
  AutonomousStepProposalInputs inputs{turn, contracts, testing::tool_contract({"files.list", "files.read"}),
                                      "tool_abc", 300};
  std::vector<AutonomousMessage> messages{{AutonomousMessageRole::user, "what notes do I have"}};
};

TEST_F(StepProposalTest, TheFirstStepUsesTheHandlerContractAndLaterStepsTheContinuation) {
  completer.answer(std::string(kListReply));
  const auto first = propose(1);
  ASSERT_TRUE(first) << first.error().code;
  EXPECT_EQ(std::get<ToolCalls>(*first).proposals[0].capability_id, "files.list");
  const auto& call = completer.requests[0];
  EXPECT_EQ(call.label, "tool_abc_step_1");
  EXPECT_EQ(call.task, "first step");
  EXPECT_EQ(call.stage, context_capacity::LocalInferencePhase::tool_proposal);
  EXPECT_EQ(call.output_token_limit, 300u);

  completer.answer(std::string(kListReply));
  ASSERT_TRUE(propose(2));
  const auto& later = completer.requests[1];
  EXPECT_EQ(later.label, "tool_abc_step_2");
  EXPECT_EQ(later.stage, context_capacity::LocalInferencePhase::answer_synthesis);
  EXPECT_EQ(later.output_token_limit, 900u);
  EXPECT_EQ(sent_contract(1)["autonomousMessages"], 1);
  EXPECT_EQ(contracts.offered[1], (std::vector<std::string>{"files.list", "files.read"}));
  EXPECT_EQ(model_receipts().size(), 2u);
}

TEST_F(StepProposalTest, ASeededFirstStepMakesNoModelCall) {
  inputs.seeded_proposal = tool_proposals::CapabilityToolProposal{"files.read", Json{{"p", "a"}}};
  const auto first = propose(1);
  ASSERT_TRUE(first) << first.error().code;
  const auto& calls = std::get<ToolCalls>(*first);
  EXPECT_EQ(calls.assistant_text,
            R"({"proposals":[{"capabilityId":"files.read","arguments":{"p":"a"}}]})");
  EXPECT_TRUE(completer.requests.empty());
  EXPECT_TRUE(model_receipts().empty());
  EXPECT_FALSE(inputs.seeded_proposal);
}

TEST_F(StepProposalTest, AValidFinalAnswerOnAContinuationStepEndsTheLoop) {
  completer.answer(std::string(kFinalReply));
  const auto outcome = propose(2);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<FinalResponse>(*outcome).text, "You have two notes.");
}

TEST_F(StepProposalTest, OnceEveryOfferedToolRanTheStepChoosesItsClosingContract) {
  complete({"files.list", "files.read"});
  completer.answer(std::string(kListReply));
  ASSERT_TRUE(propose(2));
  EXPECT_EQ(sent_contract(0)["contract"], "tagged_continuation");
  EXPECT_EQ(completer.requests[0].task,
            "Finish the user's entire request. Return the next necessary tool proposal or, only "
            "when no further work is needed, the final response. Preserve the user's language.");

  // An Office turn gets the final-answer contract; on the cloud its schema carries suggestions.
  inputs.office_deliverable = true;
  inputs.cloud_route = true;
  completer.answer(R"({"finalResponse":"The report is ready.","evidenceDisposition":"complete",)"
                   R"("followUpSuggestions":["Open it","Share it"]})");
  const auto outcome = propose(3);
  ASSERT_TRUE(outcome) << outcome.error().code;
  EXPECT_EQ(std::get<FinalResponse>(*outcome).text, "The report is ready.");
  const Json final_contract = sent_contract(1);
  EXPECT_EQ(final_contract["contract"], "vask.autonomous_final_response.v2");
  EXPECT_TRUE(final_contract["outputSchema"]["properties"].contains("followUpSuggestions"));
  EXPECT_EQ(**slots.answer_suggestions.lock(), (std::vector<std::string>{"Open it", "Share it"}));
}

TEST_F(StepProposalTest, TheExplicitTagOrderNarrowsTheStepUntilEveryTagRan) {
  inputs.explicit_tag_sequence = std::vector<std::string>{"files.read", "files.list"};
  complete({"files.read"});
  completer.answer(std::string(kListReply));
  ASSERT_TRUE(propose(2));
  EXPECT_EQ(sent_contract(0)["tools"], Json::array({Json{{"capabilityId", "files.list"}}}));
  EXPECT_NE(completer.requests[0].task.find("explicit-tag action"), std::string::npos);

  complete({"files.list"});
  completer.answer(std::string(kListReply));
  ASSERT_TRUE(propose(3));
  EXPECT_EQ(sent_contract(1)["contract"], "tagged_continuation");
  const auto closed = events_named("turn.explicit_tag_plan.closed");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]["fields"]["completedActionCount"], 2);
}

TEST_F(StepProposalTest, ACompletedRetrievalIsHandedToThePipelinesSynthesis) {
  inputs.retrieval_synthesis = true;
  complete({"web.public.retrieve"});
  const auto outcome = propose(2);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(std::holds_alternative<SynthesisPending>(*outcome));
  EXPECT_TRUE(completer.requests.empty());
}

TEST_F(StepProposalTest, BoundedSearchResultsCloseWithACompactSelection) {
  complete({"files.list", "files.read"});
  **slots.compact_selection_authority.lock() = Json{{"selectionId", "s-1"}};
  completer.answer("answer");
  const auto outcome = propose(2);
  ASSERT_TRUE(outcome) << outcome.error().code;
  EXPECT_EQ(std::get<FinalResponse>(*outcome).text,
            "Two cafes fit.\n- [Cafe A](https://a.example/)");
  EXPECT_EQ(sent_contract(0)["contract"], "vask.public_answer_disposition.v1");
  EXPECT_EQ(sent_contract(0)["refinementPermitted"], true);

  // Completed research without an adjudicated mapping cannot be synthesised.
  **slots.compact_selection_authority.lock() = std::nullopt;
  **slots.projected_research_context.lock() = Json::object();
  const auto research_step = propose(3);
  ASSERT_FALSE(research_step);
  EXPECT_EQ(research_step.error().code, "turn_research_semantic_evidence_invalid");
  EXPECT_EQ(research_step.error().diagnostic,
            "completed public research has no adjudicated evidence mapping");
}

}  // namespace
}  // namespace vask::turns::pipeline
