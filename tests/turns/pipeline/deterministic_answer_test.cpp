#include "turns/pipeline/deterministic_answer.hpp"

#include <gtest/gtest.h>

#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation/conversation_usage_ledger.hpp"
#include "data/store/journal/accessors.hpp"
#include "foundation/record.hpp"
#include "routing/decision_validation.hpp"
#include "turns/evidence/conversation_evidence.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/runtime/turn_identifiers.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::receipts::NativeReceipt;
using foundation::Json;

constexpr const char* kTurnId = "turn_open_settings";
constexpr const char* kPrompt = "Open my settings";

// A turn routed without a content model, planned, executed and committed as the pipeline does.
struct DeterministicTurnTest : tool_stage_test::ToolStageFixture {
  void SetUp() override {
    ToolStageFixture::SetUp();
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request.operation_id = "operation-1";
    request.turn_id = kTurnId;
    request.session_id = created->value.id;
    request.prompt = kPrompt;

    data::AppendChatMessageRequest user;
    user.operation_id = runtime::child_operation_id(request.operation_id, "user");
    user.message_id = runtime::message_id(kTurnId, "user");
    user.session_id = request.session_id;
    user.turn_id = kTurnId;
    user.content = kPrompt;
    auto appended = data::store::append_chat_message(runtime->store(), user);
    ASSERT_TRUE(appended) << appended.error().text();
    turn_context.user_message = appended->value;
  }

  // Plans the prompt on the deterministic route proposing `ids`, as routing accepts it.
  void plan(const std::vector<std::string>& ids) {
    {
      auto tools = runtime->native_tools().read();
      ASSERT_TRUE(tools);
      planned.emplace(PlannedTurn{.manifest = (*tools)->manifest()});
    }
    planned->snapshot = routing::testing::valid_snapshot(kPrompt);
    planned->snapshot.turn_id = kTurnId;
    planned->snapshot.session_id = request.session_id;
    routing::TurnDecision& decision = planned->routed.decision;
    decision = routing::testing::valid_decision(kPrompt);
    decision.turn_id = kTurnId;
    decision.reasoning_route = routing::ReasoningRoute::deterministic;
    decision.mode = routing::TurnMode::tool;
    for (const std::string& id : ids) {
      decision.proposed_capabilities.push_back({id, "g1", {{0, request.prompt.size()}}});
    }
    auto built = routing::build_turn_plan(planned->snapshot, decision, {}, {}, planned->manifest,
                                          routing::TurnNetworkPolicy::available);
    ASSERT_TRUE(built) << built.error().message;
    planned->plan = *built;
    planned->routed.receipt.receipt_id = "route-000000000000000000000001";
    planned->routed.receipt.turn_id = kTurnId;
    planned->routed.receipt.decision_digest = routing::turn_decision_digest(decision).value();
    accepted.plan_digest = planned->plan.digest().value();
    auto execution = routing::TurnExecutionContext::from_turn_plan(
        planned->snapshot, decision, planned->plan, planned->manifest, {}, std::nullopt,
        Json{{"type", "object"}});
    ASSERT_TRUE(execution) << execution.error().message;
    accepted.execution = *execution;
  }

  std::expected<ToolStageOutcome, ChatTurnError> run_tools() {
    ActiveTurnControl control = runtime::runtime_test::turn_control();
    const ToolStageTurn turn{.runtime = *runtime,
                             .store = runtime->store(),
                             .request = request,
                             .context = turn_context,
                             .manifest = planned->manifest,
                             .snapshot = planned->snapshot,
                             .plan = planned->plan,
                             .execution = accepted.execution,
                             .control = control,
                             .collections = collections};
    return run_tool_stage(turn, {attempts, families, environment});
  }

  std::expected<data::store::VerifiedEvidence, data::NativeDataError> verify() const {
    return data::store::with_connection(runtime->store(), [&](data::store::Connection& c) {
      return evidence::validated_persisted_chat_evidence_with_connection(c, kTurnId,
                                                                         request.session_id);
    });
  }

  tool_proposals::CapabilityFamilyPorts families;
  platform::Environment environment;
  testing::ScriptedCompleter attempts;
  SubmitChatTurnRequest request;
  TurnContext turn_context;
  std::optional<PlannedTurn> planned;  // the manifest is the runtime's
  AcceptedExecution accepted;
  runtime::TurnCollections collections;
};

TEST_F(DeterministicTurnTest, ANavigationCommitsFromItsReceiptWithoutAModel) {
  plan({"app.settings.open"});
  auto tools = run_tools();
  ASSERT_TRUE(tools) << tools.error().code << ": " << tools.error().diagnostic;
  EXPECT_TRUE(tools->completes_without_model);

  auto result = commit_deterministic_turn(runtime->store(), runtime->activity_logger(), request,
                                          turn_context, *planned, accepted, std::move(*tools));

  ASSERT_TRUE(result) << result.error().code << ": " << result.error().diagnostic;
  EXPECT_TRUE(attempts.requests.empty());
  EXPECT_EQ(result->status, ChatTurnStatus::completed);
  EXPECT_EQ(result->navigation_target, "settings");
  EXPECT_FALSE(result->content_model_receipt);
  ASSERT_EQ(result->native_receipts.size(), 1u);
  ASSERT_TRUE(result->assistant_message);
  EXPECT_EQ(result->assistant_message->content, "Opened the settings page.");
  EXPECT_FALSE(result->assistant_message->model_id);
  // The stored chain verifies as a completed turn; no model usage is recorded.
  auto verified = verify();
  ASSERT_TRUE(verified) << verified.error().text();
  EXPECT_EQ(verified->receipt_count, 2u);
  auto messages = data::store::list_chat_messages(runtime->store(), request.session_id);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[1].metadata.at("turnEvidence").at("contentModelReceipt"), Json());
  auto usage = data::store::model_usage_ledger_stats(runtime->store(), std::nullopt);
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->total_local_turns + usage->total_cloud_turns, 0u);
}

TEST(DeterministicAnswerText, SaysWhatEachReceiptDid) {
  execution::runtime_status::RuntimeStatusArguments status;
  status.session_model_status.routing_mode = "automatic";
  status.session_model_status.local_model_display_name = "Tiny";
  Json local_only = foundation::write_json_value(status);
  status.session_model_status.cloud_model_id = "model-x";
  Json with_cloud = foundation::write_json_value(status);
  struct Case {
    const char* capability;
    std::optional<Json> result;
    const char* line;
  };
  const Case cases[] = {
      {"app.chat.open", Json{{"target", "chat"}}, "Opened the chat page."},
      {"system.runtime_status", local_only, "On-device model: Tiny. Routing: automatic."},
      {"system.runtime_status", with_cloud,
       "On-device model: Tiny. Cloud model: model-x. Routing: automatic."},
      {"system.runtime_status", Json::object(), "Completed system.runtime_status."},
      {"app.macos.list", std::nullopt, "Completed app.macos.list."},
  };
  std::vector<NativeReceipt> receipts;
  std::string expected;
  for (const Case& c : cases) {
    NativeReceipt receipt;
    receipt.capability_id = c.capability;
    receipt.native_result = c.result;
    EXPECT_EQ(deterministic_answer_text(std::vector{receipt}), c.line) << c.capability;
    receipts.push_back(std::move(receipt));
    expected += (expected.empty() ? "" : "\n") + std::string(c.line);
  }
  EXPECT_EQ(deterministic_answer_text(receipts), expected);
}

}  // namespace
}  // namespace vask::turns::pipeline
