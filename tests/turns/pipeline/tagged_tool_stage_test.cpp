// The tool stage of a tagged turn: its atomic start runs without asking the model, and the order
// its tags give holds for every call the model proposes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

struct TaggedToolStageTest : tool_stage_test::ToolStageFixture {
  void SetUp() override {
    ToolStageFixture::SetUp();
    use_file_tools();
    request.operation_id = "operation-1";
    request.turn_id = "turn-1";
    request.explicit_tag_binding = {1, {explicit_tags::ExplicitTagId::files},
                                    explicit_tags::ExplicitTagSource::user_explicit,
                                    explicit_tags::explicit_tag_registry_digest(), std::nullopt};
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request.session_id = created->value.id;
  }

  std::expected<ToolStageOutcome, ChatTurnError> run(std::vector<std::string> capability_ids,
                                                     std::string prompt,
                                                     TurnLoopStart loop_start) {
    request.prompt = prompt;
    context.original_user_request = std::move(prompt);
    context.capability_ids = std::move(capability_ids);
    ActiveTurnControl control = runtime::runtime_test::turn_control();
    const ToolStageTurn turn{.runtime = *runtime,
                             .store = runtime->store(),
                             .request = request,
                             .context = turn_context,
                             .manifest = *manifest,
                             .snapshot = snapshot,
                             .plan = plan,
                             .execution = context,
                             .control = control,
                             .collections = collections,
                             .tool_output_tokens = 4096,
                             .answer_output_tokens = 4096,
                             .context_limit = std::nullopt,
                             .loop_start = std::move(loop_start)};
    return run_tool_stage(turn, {attempts, families, environment});
  }

  std::string document(std::string_view name) const {
    return (home.home() / "Documents" / name).string();
  }

  std::vector<std::string> tool_path_stages() const {
    std::vector<std::string> stages;
    for (const auto& event : root.events()) {
      if (event.event == "turn.tagged_tool_path.stage") stages.push_back(event.fields["stage"]);
    }
    return stages;
  }

  testing::ScriptedCompleter attempts;
  SubmitChatTurnRequest request;
  TurnContext turn_context;
  routing::TurnPlan plan;
  runtime::TurnCollections collections;
};

TEST_F(TaggedToolStageTest, TheAtomicStartRunsWithoutAModelCallAndTheTagsCloseThePlan) {
  attempts.answer(
      Json{{"finalResponse", "Your notes say: first notes."}, {"evidenceDisposition", "complete"}}
          .dump());
  TurnLoopStart start;
  start.atomic_start = tool_proposals::CapabilityToolProposal{
      "files.read", Json{{"exactPath", document("notes.txt")}}};
  start.explicit_tag_sequence = std::vector<std::string>{"files.read"};
  start.response_shape = answers::ResponseShapeV1{answers::ResponseShapeKindV1::sentence_count, 2};
  auto outcome = run({"files.read"}, "Summarise " + document("notes.txt"), start);
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  // Only the final answer asked the model.
  ASSERT_EQ(attempts.requests.size(), 1u);
  EXPECT_EQ(attempts.requests[0].label, "turn-1_step_2");
  // The answer keeps the shape the selection asked for.
  const Json contract = foundation::read_json(attempts.requests[0].contract).value();
  EXPECT_EQ(contract.at("responseShape"), foundation::write_json_value(*start.response_shape));
  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  EXPECT_EQ(outcome->native_receipts[0].capability_id, "files.read");
  EXPECT_NE(outcome->tool_results.at(0).dump().find("first notes"), std::string::npos);
  EXPECT_EQ(outcome->final_answer, "Your notes say: first notes.");
  EXPECT_EQ((*outcome->loop_receipt)["atomicExecution"]["toolTicks"], 1);
  EXPECT_EQ(root.last("turn.explicit_tag_plan.closed")["completedActionCount"], 1);
  const auto stages = tool_path_stages();
  for (const char* stage : {"resource_resolution", "native_execution", "postcondition"}) {
    EXPECT_NE(std::ranges::find(stages, stage), stages.end()) << stage;
  }
}

TEST_F(TaggedToolStageTest, ACallOutOfTheTagsOrderRunsNothingAndIsExplained) {
  attempts.answer(Json{{"schemaVersion", 1},
                       {"turnId", "turn-1"},
                       {"proposals", Json::array({{{"capabilityId", "files.list"},
                                                   {"arguments",
                                                    {{"exactPath", document("")}}}}})}}
                      .dump());
  attempts.answer(R"({"finalResponse":"I could not do that in order.",)"
                  R"("evidenceDisposition":"limited"})");
  TurnLoopStart start;
  start.explicit_tag_sequence = std::vector<std::string>{"files.read"};
  auto outcome = run({"files.list", "files.read"}, "Summarise " + document("notes.txt"), start);
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
  EXPECT_TRUE(outcome->native_receipts.empty());
  EXPECT_EQ(outcome->final_answer, "I could not do that in order.");
  EXPECT_EQ(attempts.requests.back().label, "turn-1_failure_explanation");
  EXPECT_NE(attempts.requests.back().contract.find("turn_explicit_tag_execution_order_invalid"),
            std::string::npos);
  EXPECT_EQ((*outcome->loop_receipt)["deliveryContract"]["deliveryTier"], "explained_stop");
}

}  // namespace
}  // namespace vask::turns::pipeline
