#include "turns/pipeline/answer_turn.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "data/store/conversation/conversation_usage_ledger.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/sql/connection.hpp"
#include "execution/files/file_home_fixture.hpp"
#include "execution/files/file_registry_fixture.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/runtime/runtime_fixture.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using namespace runtime::runtime_test;

// A planned turn on the device over a runtime whose tools are the file capabilities of a
// temporary home, its tool stage driven by a scripted content model, and the window events the
// runtime emitted.
struct LoopAnswerTest : ::testing::Test {
  void SetUp() override {
    runtime::TurnRuntimeOptions options = root.options();
    options.start_router_engine = [](const routing::QwenWorkerConfig&)
        -> foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>> {
      return foundation::fail("router_worker_spawn_failed", "no classifier in this test");
    };
    options.event_emitter = [this](std::string_view event, Json payload) {
      window_events.emplace_back(std::string(event), std::move(payload));
    };
    runtime = root.make(std::move(options));
    {
      execution::files::FileCapabilitySettings settings;
      settings.folders = home.folders();
      auto tools = runtime->native_tools().write();
      ASSERT_TRUE(tools);
      **tools = execution::files::testing::file_registry(home.journal_root(), std::move(settings));
    }
    families.connect(tool_proposals::CapabilityFamily::files,
                     tool_proposals::file_family(home.folders()));
    environment = platform::Environment({{"HOME", home.home().native()}});

    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    ASSERT_TRUE(created) << created.error().text();
    request = turn_request("turn_1");
    request.session_id = created->value.id;
    request.prompt = "Summarise " + (home.home() / "Documents" / "notes.txt").string();
    auto assembled = assemble_turn_context(runtime->store(), complete_setup(), request, control);
    ASSERT_TRUE(assembled) << assembled.error().diagnostic;
    context.emplace(std::get<TurnContext>(std::move(*assembled)));
    auto outcome = plan_turn(*runtime, runtime->store(), request, *context);
    ASSERT_TRUE(outcome) << outcome.error().diagnostic;
    planned.emplace(std::get<PlannedTurn>(std::move(*outcome)));
    auto accepted_execution = accept_execution(runtime->store(), request, *context, *planned);
    ASSERT_TRUE(accepted_execution) << accepted_execution.error().diagnostic;
    accepted.emplace(std::move(*accepted_execution));
  }

  // The tool stage of the turn with `capability_ids` accepted.
  std::expected<ToolStageOutcome, ChatTurnError> run_tools(
      std::vector<std::string> capability_ids) {
    accepted->execution.capability_ids = std::move(capability_ids);
    const ToolStageTurn turn{.runtime = *runtime,
                             .store = runtime->store(),
                             .request = request,
                             .context = *context,
                             .manifest = planned->manifest,
                             .snapshot = planned->snapshot,
                             .plan = planned->plan,
                             .execution = accepted->execution,
                             .control = control,
                             .collections = collections};
    return run_tool_stage(turn, {attempts, families, environment});
  }

  std::string streamed_text() const {
    std::string text;
    for (const auto& [name, payload] : window_events) {
      if (name == "turn:response_delta") text += payload["delta"].get<std::string>();
    }
    return text;
  }

  RuntimeRoot root;
  execution::files::testing::FileHome home;
  std::vector<std::pair<std::string, Json>> window_events;
  std::shared_ptr<runtime::TurnRuntime> runtime;
  tool_proposals::CapabilityFamilyPorts families;
  platform::Environment environment;
  testing::ScriptedCompleter attempts;
  ActiveTurnControl control = turn_control();
  runtime::TurnCollections collections;
  SubmitChatTurnRequest request;
  std::optional<TurnContext> context;
  std::optional<PlannedTurn> planned;
  std::optional<AcceptedExecution> accepted;
};

// The loop's final answer (here the explanation of a proposal it refused) is the answer the turn
// stores, with the loop's suggestions, without another model call. A ready answer streams
// nothing: the window shows it from the finished turn.
TEST_F(LoopAnswerTest, TheLoopsFinalAnswerIsStoredAsItStands) {
  attempts.answer("I would rather not.");
  attempts.answer("I would rather not.");
  attempts.answer(R"({"finalResponse":"  I could not read that file.  ",)"
                  R"("evidenceDisposition":"limited"})");
  auto tools = run_tools({"files.read"});
  ASSERT_TRUE(tools) << tools.error().code << ": " << tools.error().diagnostic;
  ASSERT_EQ(tools->final_answer, "I could not read that file.");
  EXPECT_TRUE(streamed_text().empty());
  tools->follow_up_suggestions = {"Open the folder"};

  auto result = answer_after_tools(*runtime, runtime->store(), request, *context, *planned,
                                   *accepted, std::move(*tools), control, {});
  ASSERT_TRUE(result) << result.error().code << ": " << result.error().diagnostic;
  EXPECT_EQ(attempts.requests.size(), 3u);
  ASSERT_TRUE(result->assistant_message);
  EXPECT_EQ(result->assistant_message->content, "I could not read that file.");
  auto stored = data::store::list_chat_messages(runtime->store(), request.session_id);
  ASSERT_TRUE(stored) << stored.error().text();
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ(stored->back().content, "I could not read that file.");
  EXPECT_EQ(stored->back().metadata["followUpSuggestions"], Json::array({"Open the folder"}));
  // The loop's delivery receipt of the explained stop is the turn's.
  ASSERT_TRUE(result->delivery_receipt);
  EXPECT_EQ(result->delivery_receipt->delivery_tier, DeliveryTierV1::explained_stop);
  EXPECT_EQ(stored->back().metadata["turnEvidence"]["deliveryReceipt"]["deliveryTier"],
            "explained_stop");

  EXPECT_TRUE(streamed_text().empty());
}

// Runs fixed SQL on the turn's store.
void execute_sql(const data::store::DataStore& store, const std::string& sql) {
  auto done = data::store::with_connection(
      store, [&](data::store::Connection& connection) -> std::expected<void, data::NativeDataError> {
        if (auto run = connection.execute_batch(sql.c_str()); !run) {
          return std::unexpected(data::NativeDataError::make("test_sql_failed", sql));
        }
        return {};
      });
  ASSERT_TRUE(done) << sql;
}

// An answer whose message was stored while a later write failed (the table named by the
// parameter refused it) is completed when the turn is sent again: the usage row and the committed
// result are written, each once, and the answer is not asked for again.
struct UnfinishedAnswerTest : LoopAnswerTest, ::testing::WithParamInterface<const char*> {};

TEST_P(UnfinishedAnswerTest, IsCompletedWhenTheTurnIsSentAgain) {
  attempts.answer("I would rather not.");
  attempts.answer("I would rather not.");
  attempts.answer(R"({"finalResponse":"I could not read that file.","evidenceDisposition":"limited"})");
  auto tools = run_tools({"files.read"});
  ASSERT_TRUE(tools) << tools.error().code << ": " << tools.error().diagnostic;
  const data::store::DataStore& store = runtime->store();
  const std::string table = GetParam();
  execute_sql(store, "CREATE TRIGGER refuse_turn_write BEFORE INSERT ON " + table +
                         " BEGIN SELECT RAISE(ABORT, 'refused on purpose'); END;");
  auto failed = answer_after_tools(*runtime, store, request, *context, *planned, *accepted,
                                   std::move(*tools), control, {});
  ASSERT_FALSE(failed);
  execute_sql(store, "DROP TRIGGER refuse_turn_write;");
  const std::size_t model_calls = attempts.requests.size();

  auto again = assemble_turn_context(store, complete_setup(), request, control);

  ASSERT_TRUE(again) << again.error().code << ": " << again.error().diagnostic;
  const auto* replayed = std::get_if<ChatTurnResult>(&*again);
  ASSERT_NE(replayed, nullptr);
  EXPECT_TRUE(replayed->replayed);
  ASSERT_TRUE(replayed->assistant_message);
  EXPECT_EQ(replayed->assistant_message->content, "I could not read that file.");
  EXPECT_EQ(attempts.requests.size(), model_calls);
  auto usage = data::store::model_usage_ledger_stats(store, std::nullopt);
  ASSERT_TRUE(usage) << usage.error().text();
  EXPECT_EQ(usage->total_local_turns, 1u);
  auto committed = data::store::load_completed_turn(store, request.turn_id);
  ASSERT_TRUE(committed) << committed.error().text();
  EXPECT_TRUE(*committed);
  // A third attempt replays the committed result.
  auto third = assemble_turn_context(store, complete_setup(), request, control);
  ASSERT_TRUE(third) << third.error().code << ": " << third.error().diagnostic;
  ASSERT_TRUE(std::holds_alternative<ChatTurnResult>(*third));
  EXPECT_EQ(std::get<ChatTurnResult>(*third).assistant_message, replayed->assistant_message);
}

INSTANTIATE_TEST_SUITE_P(RefusedWrite, UnfinishedAnswerTest,
                         ::testing::Values("model_usage_ledger", "completed_turns"));

}  // namespace
}  // namespace vask::turns::pipeline
