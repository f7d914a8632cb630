#include "data/store/conversation_activity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

#include "conversation_fixture.hpp"
#include "data/store/conversation_evidence.hpp"
#include "data/store/conversation_turns.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store {
namespace {

using activity::ActivityFailureCategory;
using activity::ActivityState;
using foundation::Json;
using testing::ConversationStoreTest;

const std::string kRequestDigest(64, 'd');

// A completed result whose evidence chain holds: one successful and one failed native receipt
// and a content model receipt (three receipts with the routing receipt).
Json completed_result(const std::string& turn_id, const std::string& session_id) {
  Json receipt_ok = {{"receiptId", "native-1"}, {"turnId", turn_id},
                     {"decisionDigest", "dd"},  {"effectDigest", std::string(64, 'e')},
                     {"schemaVersion", 2},      {"status", "success"}};
  Json receipt_failed = receipt_ok;
  receipt_failed["receiptId"] = "native-2";
  receipt_failed["status"] = "failed";
  Json result = {
      {"schemaVersion", 5},
      {"status", "completed"},
      {"turnId", turn_id},
      {"userMessage", {{"sessionId", session_id}, {"turnId", turn_id}}},
      {"decision", {{"route", "local"}}},
      {"routingReceipt",
       {{"receiptId", "route-1"},
        {"turnId", turn_id},
        {"decisionDigest", "dd"},
        {"disposition", "accepted"}}},
      {"nativeReceipts", Json::array({receipt_ok, receipt_failed})},
      {"contentModelReceipt", {{"kind", "local"}, {"modelId", "m"}, {"receipt", nullptr}}},
  };
  Json evidence = result;
  evidence.erase("turnId");
  evidence.erase("userMessage");
  result["assistantMessage"] = {
      {"sessionId", session_id}, {"turnId", turn_id}, {"metadata", {{"turnEvidence", evidence}}}};
  return result;
}

class ChatActivityTest : public ConversationStoreTest {
 protected:
  static std::string turn() { return "turn_" + op("t"); }

  // Runs a turn to verifying with its result committed.
  static void run_to_verifying(const std::string& turn_id, const std::string& session_id) {
    for (ActivityState state : {ActivityState::routing, ActivityState::verifying}) {
      auto moved = transition_chat_activity(store(), turn_id, session_id, state, std::nullopt);
      ASSERT_TRUE(moved.has_value()) << moved.error().text();
    }
    ASSERT_TRUE(commit_completed_turn(store(), turn_id, session_id, kRequestDigest,
                                      completed_result(turn_id, session_id))
                    .has_value());
  }

  static std::optional<activity::ActivityRecord> listed(const std::string& session_id) {
    auto records = list_chat_activity_records(store());
    EXPECT_TRUE(records.has_value()) << records.error().text();
    if (!records) return std::nullopt;
    for (const auto& record : *records) {
      if (record.session_id == session_id) return record;
    }
    return std::nullopt;
  }
};

TEST(ChatActivityRules, TransitionTableAndFailureCategories) {
  using enum ActivityState;
  const std::pair<ActivityState, ActivityState> legal[] = {
      {queued, routing},   {routing, running},   {routing, verifying},
      {routing, failed},   {running, verifying}, {running, failed},
      {verifying, failed}, {failed, queued},     {recovery_required, queued}};
  for (ActivityState from : {queued, routing, running, verifying, waiting, completed, failed,
                             recovery_required, cancelled}) {
    for (ActivityState to : {queued, routing, running, verifying, waiting, completed, failed,
                             recovery_required, cancelled}) {
      const bool expected = std::ranges::find(legal, std::pair{from, to}) != std::end(legal);
      EXPECT_EQ(legal_chat_transition(from, to), expected)
          << foundation::enum_text(from) << " -> " << foundation::enum_text(to);
    }
  }
  struct Case {
    std::string code, stage;
    ActivityFailureCategory category;
  };
  const Case cases[] = {
      {"turn_setup_state_unavailable", "preflight", ActivityFailureCategory::setup},
      {"turn_runtime_join_failed", "execution", ActivityFailureCategory::native_execution},
      {"ROUTER_down", "execution", ActivityFailureCategory::routing},
      {"CLOUD_timeout", "", ActivityFailureCategory::cloud_service},
      {"data_storage_failed", "", ActivityFailureCategory::persistence},
      {"x", "load", ActivityFailureCategory::persistence},
      {"", "workflow", ActivityFailureCategory::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(activity_failure_category(c.code, c.stage), c.category) << c.code;
  }
  EXPECT_EQ(activity_id("chat", "turn_1").size(), 41u);
}

TEST_F(ChatActivityTest, TransitionsFollowTheTableAndRetryAfterFailure) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  auto begun = begin_chat_activity(store(), turn_id, chat.id);
  ASSERT_TRUE(begun.has_value()) << begun.error().text();
  auto again = begin_chat_activity(store(), turn_id, chat.id);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *begun);
  auto other_chat = begin_chat_activity(store(), turn_id, new_chat().id);
  ASSERT_FALSE(other_chat.has_value());
  EXPECT_EQ(other_chat.error().code, "activity_identity_conflict");

  auto skipped = transition_chat_activity(store(), turn_id, chat.id, ActivityState::failed,
                                          ActivityFailureCategory::routing);
  ASSERT_FALSE(skipped.has_value());
  EXPECT_EQ(skipped.error().diagnostic, "chat activity cannot move from queued to failed");
  auto no_category =
      transition_chat_activity(store(), turn_id, chat.id, ActivityState::failed, std::nullopt);
  EXPECT_EQ(no_category.error().code, "activity_failure_invalid");
  auto completed =
      transition_chat_activity(store(), turn_id, chat.id, ActivityState::completed, std::nullopt);
  EXPECT_EQ(completed.error().code, "activity_evidence_required");

  ASSERT_TRUE(
      transition_chat_activity(store(), turn_id, chat.id, ActivityState::routing, std::nullopt)
          .has_value());
  auto failed = transition_chat_activity(store(), turn_id, chat.id, ActivityState::failed,
                                         ActivityFailureCategory::cloud_service);
  ASSERT_TRUE(failed.has_value()) << failed.error().text();
  auto failed_again = transition_chat_activity(store(), turn_id, chat.id, ActivityState::failed,
                                               ActivityFailureCategory::setup);
  ASSERT_TRUE(failed_again.has_value());
  EXPECT_EQ(failed_again->failure_category, ActivityFailureCategory::cloud_service);

  auto retried = begin_chat_activity(store(), turn_id, chat.id);
  ASSERT_TRUE(retried.has_value()) << retried.error().text();
  EXPECT_EQ(retried->state, ActivityState::queued);
  EXPECT_FALSE(retried->failure_category.has_value());
}

TEST_F(ChatActivityTest, CompletionNeedsVerifiedEvidence) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  ASSERT_TRUE(begin_chat_activity(store(), turn_id, chat.id).has_value());
  auto too_early = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_FALSE(too_early.has_value());
  EXPECT_EQ(too_early.error().diagnostic, "completed turn evidence is not persisted");

  run_to_verifying(turn_id, chat.id);
  auto done = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_TRUE(done.has_value()) << done.error().text();
  EXPECT_EQ(done->state, ActivityState::completed);
  EXPECT_EQ(done->receipt_count, 3u);
  EXPECT_EQ(done->evidence_digest, foundation::digest_json(completed_result(turn_id, chat.id)));
  auto repeated = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_TRUE(repeated.has_value()) << repeated.error().text();
  EXPECT_EQ(*repeated, *done);
  auto begun = begin_chat_activity(store(), turn_id, chat.id);
  ASSERT_TRUE(begun.has_value()) << begun.error().text();
  EXPECT_EQ(begun->state, ActivityState::completed);
}

TEST_F(ChatActivityTest, EvidenceChecksRefuseABrokenChain) {
  const ChatSessionRecord chat = new_chat();
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"blank routing receipt", [](Json& r) { r["routingReceipt"]["receiptId"] = "  "; },
       "persisted turn does not match its native routing receipt"},
      {"receipt of another decision",
       [](Json& r) { r["nativeReceipts"][0]["decisionDigest"] = "other"; },
       "native receipt is not bound to the completed turn decision"},
      {"evidence differs", [](Json& r) { r["decision"]["route"] = "cloud"; },
       "assistant turn evidence differs from the persisted receipt chain"},
      {"no evidence", [](Json& r) { r["assistantMessage"]["metadata"] = Json::object(); },
       "assistant result has no persisted turn evidence"},
      {"current schema without facts", [](Json& r) { r["schemaVersion"] = 6; },
       "completed turn trusted fact evidence is incomplete"},
      {"no answer", [](Json& r) { r.erase("assistantMessage"); },
       "a completed turn without an assistant result is not a native clarification"},
  };
  for (const Case& c : cases) {
    const std::string turn_id = turn();
    Json result = completed_result(turn_id, chat.id);
    c.change(result);
    ASSERT_TRUE(
        commit_completed_turn(store(), turn_id, chat.id, kRequestDigest, result).has_value());
    auto connection = store().connection();
    ASSERT_TRUE(connection.has_value());
    auto verified =
        validated_persisted_chat_evidence_with_connection(*connection, turn_id, chat.id);
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_EQ(verified.error().diagnostic, c.diagnostic) << c.name;
  }
}

TEST_F(ChatActivityTest, ListReverifiesStoredResults) {
  struct Case {
    std::string name;
    std::string rewrite;  // SQL expression over result_json; empty: untouched
    ActivityState shown;
  };
  const Case cases[] = {
      {"untouched", "", ActivityState::completed},
      {"white space", "replace(result_json, ':', ' : ')", ActivityState::completed},
      {"key order",
       "replace(result_json, '\"decisionDigest\":\"dd\",\"disposition\":\"accepted\"', "
       "'\"disposition\":\"accepted\",\"decisionDigest\":\"dd\"')",
       ActivityState::completed},
      {"value changed", "replace(result_json, 'route-1', 'route-2')",
       ActivityState::recovery_required},
  };
  for (const Case& c : cases) {
    const ChatSessionRecord chat = new_chat();
    const std::string turn_id = turn();
    ASSERT_TRUE(begin_chat_activity(store(), turn_id, chat.id).has_value());
    run_to_verifying(turn_id, chat.id);
    ASSERT_TRUE(complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id).has_value());
    if (!c.rewrite.empty()) {
      const std::string where = " FROM completed_turns WHERE turn_id='" + turn_id + "'";
      const auto before = scalar("SELECT result_json" + where);
      exec("UPDATE completed_turns SET result_json=" + c.rewrite + where.substr(21));
      EXPECT_NE(scalar("SELECT result_json" + where), before) << c.name;
    }
    auto entry = listed(chat.id);
    ASSERT_TRUE(entry.has_value()) << c.name;
    EXPECT_EQ(entry->state, c.shown) << c.name;
    if (c.shown == ActivityState::recovery_required) {
      EXPECT_EQ(entry->receipt_count, 0u);
      EXPECT_FALSE(entry->evidence_digest.has_value());
      EXPECT_EQ(scalar("SELECT state FROM activity_records WHERE turn_id='" + turn_id + "'"),
                "completed");
    } else {
      EXPECT_EQ(entry->receipt_count, 3u) << c.name;
    }
  }
}

TEST_F(ChatActivityTest, ListDerivesCommittedAndRoutedTurns) {
  const ChatSessionRecord committed_chat = new_chat();
  const std::string committed_turn = turn();
  ASSERT_TRUE(begin_chat_activity(store(), committed_turn, committed_chat.id).has_value());
  run_to_verifying(committed_turn, committed_chat.id);
  auto crashed = listed(committed_chat.id);
  ASSERT_TRUE(crashed.has_value());
  EXPECT_EQ(crashed->state, ActivityState::completed);

  const ChatSessionRecord orphan_chat = new_chat();
  const std::string orphan_turn = turn();
  ASSERT_TRUE(commit_completed_turn(store(), orphan_turn, orphan_chat.id, kRequestDigest,
                                    completed_result(orphan_turn, orphan_chat.id))
                  .has_value());
  auto orphan = listed(orphan_chat.id);
  ASSERT_TRUE(orphan.has_value());
  EXPECT_EQ(orphan->activity_id, activity_id("chat", orphan_turn));
  EXPECT_EQ(orphan->state, ActivityState::completed);

  const ChatSessionRecord routed_chat = new_chat();
  const std::string routed_turn = turn();
  ASSERT_TRUE(begin_chat_activity(store(), routed_turn, routed_chat.id).has_value());
  ASSERT_TRUE(transition_chat_activity(store(), routed_turn, routed_chat.id, ActivityState::routing,
                                       std::nullopt)
                  .has_value());
  ASSERT_TRUE(commit_accepted_turn_routing(store(), routed_turn, routed_chat.id, kRequestDigest,
                                           Json{{"route", "local"}})
                  .has_value());
  auto routed = listed(routed_chat.id);
  ASSERT_TRUE(routed.has_value());
  EXPECT_EQ(routed->state, ActivityState::running);
}

TEST_F(ChatActivityTest, CompletedTurnsReplayOnlyIdenticalResults) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  const Json result = Json::parse(R"({"b":1,"a":2})");
  auto first = commit_completed_turn(store(), turn_id, chat.id, kRequestDigest, result);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  auto reordered = commit_completed_turn(store(), turn_id, chat.id, kRequestDigest,
                                         Json::parse(R"({"a":2,"b":1})"));
  ASSERT_TRUE(reordered.has_value()) << reordered.error().text();
  EXPECT_EQ(reordered->committed_at_ms, first->committed_at_ms);
  for (const auto& [session, digest, value] :
       {std::tuple{chat.id, kRequestDigest, Json::parse(R"({"a":3,"b":1})")},
        std::tuple{chat.id, std::string(64, 'e'), result},
        std::tuple{new_chat().id, kRequestDigest, result}}) {
    auto conflict = commit_completed_turn(store(), turn_id, session, digest, value);
    ASSERT_FALSE(conflict.has_value());
    EXPECT_EQ(conflict.error().code, kDataOperationConflict);
  }
  for (const auto& [bad_turn, bad_digest] : {std::pair{std::string("turn"), kRequestDigest},
                                             std::pair{std::string("step_1"), kRequestDigest},
                                             std::pair{turn(), std::string(63, 'd')}}) {
    auto refused = commit_completed_turn(store(), bad_turn, chat.id, bad_digest, result);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().field_name, "identity");
  }
}

TEST(ChatActivityRestart, AnInterruptedTurnIsRecoveredAndCanRunAgain) {
  test_support::TempDir folder;
  auto keychain = std::make_shared<test_support::FakeKeychain>();
  std::string session_id;
  const std::string turn_id = "turn_interrupted";
  {
    auto opened = DataStore::open_with_logger(folder.path() / "data", nullptr, keychain);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto chat = create_chat_session(*opened, CreateChatSessionRequest{"make", {}, {}, {}, {}}, {});
    ASSERT_TRUE(chat.has_value());
    session_id = chat->value.id;
    ASSERT_TRUE(begin_chat_activity(*opened, turn_id, session_id).has_value());
    ASSERT_TRUE(
        transition_chat_activity(*opened, turn_id, session_id, ActivityState::routing, std::nullopt)
            .has_value());
  }
  launch::ActivityLogSettings settings;
  settings.data_root = folder.path();
  auto logger = launch::ActivityLogger::create(std::move(settings));
  auto reopened = DataStore::open_with_logger(folder.path() / "data", logger, keychain);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
  auto recovered = run_activity_recovery_stage(*reopened);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().text();
  EXPECT_EQ(*recovered, 1u);
  std::ifstream log(logger->current_log_path());
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find(R"("event":"workflow.recovered","fields":{"recoveryRequiredActivities":1})"),
            std::string::npos)
      << lines;
  auto listed = list_chat_activity_records(*reopened);
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().state, ActivityState::recovery_required);

  auto again = begin_chat_activity(*reopened, turn_id, session_id);
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_EQ(again->state, ActivityState::queued);
}

}  // namespace
}  // namespace vask::data::store
