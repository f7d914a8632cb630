#include "turns/pipeline/tool_stage.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "foundation/json_reader.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::pipeline {
namespace {

using tool_stage_test::ToolStageFixture;

// Answers every attempt with the next scripted text and keeps what it was asked.
class ScriptedAttempts final : public ContentModelAttempts {
 public:
  std::expected<ToolProposalAttemptReply, ChatTurnError> complete_tool_proposal_attempt(
      ToolProposalAttempt attempt) override {
    seen.push_back(std::move(attempt));
    return ToolProposalAttemptReply{reply, foundation::Json::object()};
  }

  std::string reply;
  std::vector<ToolProposalAttempt> seen;
};

struct ToolStageTest : ToolStageFixture {
  void SetUp() override {
    ToolStageFixture::SetUp();
    {
      auto tools = runtime->native_tools().read();
      ASSERT_TRUE(tools);
      manifest = (*tools)->manifest();
    }
    families.connect(tool_proposals::CapabilityFamily::files,
                     tool_proposals::file_family(home.folders()));
    environment = platform::Environment({{"HOME", home.home().native()}});
    request.operation_id = "operation-1";
    request.turn_id = "turn-1";
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request.session_id = created->value.id;
  }

  std::expected<ToolStageOutcome, ChatTurnError> run(
      std::vector<std::string> capability_ids, std::string prompt,
      foundation::CancellationToken cancellation = {}) {
    request.prompt = prompt;
    context.original_user_request = std::move(prompt);
    context.capability_ids = std::move(capability_ids);
    const ActiveTurnControl control = runtime::runtime_test::turn_control(cancellation);
    const ToolStageTurn turn{.runtime = *runtime,
                             .store = runtime->store(),
                             .request = request,
                             .context = turn_context,
                             .manifest = *manifest,
                             .snapshot = snapshot,
                             .plan = plan,
                             .execution = context,
                             .control = control,
                             .collections = collections};
    return run_tool_stage(turn, {attempts, families, environment});
  }

  std::string document(std::string_view name) const {
    return (home.home() / "Documents" / name).string();
  }

  // The model's envelope proposing one call.
  void propose(std::string_view capability, const foundation::Json& arguments) {
    foundation::Json envelope = {
        {"schemaVersion", 1},
        {"turnId", "turn-1"},
        {"proposals", foundation::Json::array(
                          {{{"capabilityId", capability}, {"arguments", arguments}}})}};
    attempts.reply = envelope.dump();
  }

  std::optional<routing::CapabilityManifest> manifest;
  tool_proposals::CapabilityFamilyPorts families;
  platform::Environment environment;
  ScriptedAttempts attempts;
  SubmitChatTurnRequest request;
  TurnContext turn_context;
  routing::TurnPlan plan;
  runtime::TurnCollections collections;
};

TEST_F(ToolStageTest, AProposedReadRunsOnceAndItsResultReachesTheAnswer) {
  propose("files.read", {{"exactPath", document("notes.txt")}});
  auto outcome = run({"files.read"}, "Summarise " + document("notes.txt"));
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;

  ASSERT_EQ(attempts.seen.size(), 1u);
  const ToolProposalAttempt& attempt = attempts.seen[0];
  EXPECT_EQ(attempt.target, routing::ContentModelTarget::active_on_device);
  EXPECT_EQ(attempt.label, "turn-1_step_1");
  auto contract = foundation::read_json(attempt.contract);
  ASSERT_TRUE(contract);
  EXPECT_EQ((*contract)["contract"], tool_proposals::kModelToolContract);

  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  EXPECT_EQ(outcome->native_receipts[0].capability_id, "files.read");
  EXPECT_EQ(outcome->native_receipts[0].status,
            execution::receipts::NativeReceiptStatus::success);
  ASSERT_EQ(outcome->tool_results.size(), 1u);
  EXPECT_NE(outcome->tool_results[0].dump().find("first notes"), std::string::npos);
  EXPECT_FALSE(outcome->navigation_target);
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

TEST_F(ToolStageTest, ARepeatedTurnReplaysItsProposedWriteWithoutWritingAgain) {
  propose("files.write", {{"exactPath", document("plan.md")}, {"content", "draft"}});
  const std::string prompt = "Write a draft to " + document("plan.md");
  auto first = run({"files.write"}, prompt);
  ASSERT_TRUE(first) << first.error().code << ": " << first.error().diagnostic;
  EXPECT_EQ(home.read(document("plan.md")), "draft");

  std::filesystem::remove(document("plan.md"));
  auto again = run({"files.write"}, prompt);
  ASSERT_TRUE(again) << again.error().code << ": " << again.error().diagnostic;
  EXPECT_EQ(again->native_receipts, first->native_receipts);
  EXPECT_FALSE(std::filesystem::exists(document("plan.md")));
}

TEST_F(ToolStageTest, ARefusedProposalGetsItsCodeAndRunsNothing) {
  struct Case {
    const char* name;
    std::string reply;
    const char* code;
  };
  const foundation::Json write_envelope = {
      {"schemaVersion", 1},
      {"turnId", "turn-1"},
      {"proposals",
       foundation::Json::array({{{"capabilityId", "files.write"},
                                 {"arguments",
                                  {{"exactPath", document("x.md")}, {"content", "x"}}}}})}};
  const foundation::Json unnamed_path = {
      {"schemaVersion", 1},
      {"turnId", "turn-1"},
      {"proposals",
       foundation::Json::array({{{"capabilityId", "files.read"},
                                 {"arguments", {{"exactPath", document("other.txt")}}}}})}};
  const Case cases[] = {
      {"not json", "I would rather not.", "turn_tool_proposal_invalid"},
      {"another turn", R"({"schemaVersion":1,"turnId":"turn-9","proposals":[]})",
       "turn_tool_proposal_invalid"},
      {"not accepted", write_envelope.dump(), "turn_tool_capability_not_accepted"},
      {"path the user never named", unnamed_path.dump(), "turn_tool_proposal_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    attempts.reply = c.reply;
    auto outcome = run({"files.read"}, "Summarise " + document("notes.txt"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().stage, "tool_proposal");
  }
  EXPECT_FALSE(std::filesystem::exists(document("x.md")));
}

TEST_F(ToolStageTest, CapabilitiesWithoutArgumentsRunWithoutAModelCall) {
  auto outcome = run({"app.chat.open"}, "Open the chat page");
  ASSERT_TRUE(outcome) << outcome.error().code << ": " << outcome.error().diagnostic;
  EXPECT_TRUE(attempts.seen.empty());
  ASSERT_EQ(outcome->native_receipts.size(), 1u);
  EXPECT_EQ(outcome->navigation_target, "chat");
  EXPECT_TRUE(outcome->tool_results.empty());
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

TEST_F(ToolStageTest, ATurnCancelledDuringNativeWorkKeepsItsRecordedEffects) {
  foundation::CancellationToken cancellation;
  cancellation.cancel();
  auto outcome = run({"app.chat.open", "files.read"}, "Open the chat page", cancellation);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_cancelled");
  EXPECT_EQ(outcome.error().stage, "execution");
  EXPECT_TRUE(attempts.seen.empty());
  EXPECT_EQ(collections.completed_effects().effects.size(), 1u);
}

TEST_F(ToolStageTest, ARouteWithoutAContentModelNeverAsksOne) {
  plan.content_model_target = routing::ContentModelTarget::deterministic_native;
  struct Case {
    std::vector<std::string> ids;
    const char* code;
    const char* stage;
  };
  const Case cases[] = {
      {{"files.read"}, "turn_tool_arguments_require_content_model", "tool_proposal"},
      {{}, "turn_deterministic_action_missing", "execution"},
      {{"app.chat.open"}, "turn_pipeline_unavailable", "execution"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto outcome = run(c.ids, "Summarise " + document("notes.txt"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().stage, c.stage);
  }
  EXPECT_TRUE(attempts.seen.empty());
}

}  // namespace
}  // namespace vask::turns::pipeline
