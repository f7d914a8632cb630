#include "data/store/conversation/conversation_activity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

#include "data/store/conversation/conversation_turns.hpp"
#include "data/store/conversation_fixture.hpp"
#include "foundation/record_enum.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store {
namespace {

using activity::ActivityFailureCategory;
using activity::ActivityState;
using foundation::Json;
using testing::ConversationStoreTest;

const std::string kRequestDigest(64, 'd');

class ChatActivityTest : public ConversationStoreTest {
 protected:
  static std::string turn() { return "turn_" + op("t"); }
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

// A store opened without a verifier confirms no completed turn: completion and a new beginning of
// a record already completed are refused, and a committed turn is listed as recovery_required.
TEST_F(ChatActivityTest, WithoutAVerifierNoTurnCompletes) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  ASSERT_TRUE(begin_chat_activity(store(), turn_id, chat.id).has_value());
  for (ActivityState state : {ActivityState::routing, ActivityState::verifying}) {
    ASSERT_TRUE(transition_chat_activity(store(), turn_id, chat.id, state, std::nullopt));
  }
  ASSERT_TRUE(commit_completed_turn_with_fact_set(store(), turn_id, chat.id, kRequestDigest,
                                                  Json{{"turnId", turn_id}}, std::nullopt));

  auto completed = complete_chat_activity_from_persisted_turn(store(), turn_id, chat.id);
  ASSERT_FALSE(completed.has_value());
  EXPECT_EQ(completed.error().code, "activity_evidence_required");
  EXPECT_EQ(completed.error().diagnostic, "the store was opened without a completed turn verifier");

  auto records = list_chat_activity_records(store());
  ASSERT_TRUE(records.has_value()) << records.error().text();
  auto entry = std::ranges::find(*records, std::optional<std::string>(chat.id),
                                 &activity::ActivityRecord::session_id);
  ASSERT_NE(entry, records->end());
  EXPECT_EQ(entry->state, ActivityState::recovery_required);
  EXPECT_EQ(entry->receipt_count, 0u);
  EXPECT_FALSE(entry->evidence_digest.has_value());

  exec("UPDATE activity_records SET state='completed',receipt_count=3,evidence_digest='" +
       std::string(64, 'a') + "' WHERE turn_id='" + turn_id + "'");
  auto begun = begin_chat_activity(store(), turn_id, chat.id);
  ASSERT_FALSE(begun.has_value());
  EXPECT_EQ(begun.error().code, "activity_evidence_required");
}

TEST_F(ChatActivityTest, CompletedTurnsReplayOnlyIdenticalResults) {
  const ChatSessionRecord chat = new_chat();
  const std::string turn_id = turn();
  const Json result = Json::parse(R"({"b":1,"a":2})");
  auto first = commit_completed_turn_with_fact_set(store(), turn_id, chat.id, kRequestDigest,
                                                   result, std::nullopt);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  auto reordered = commit_completed_turn_with_fact_set(
      store(), turn_id, chat.id, kRequestDigest, Json::parse(R"({"a":2,"b":1})"), std::nullopt);
  ASSERT_TRUE(reordered.has_value()) << reordered.error().text();
  EXPECT_EQ(reordered->committed_at_ms, first->committed_at_ms);
  for (const auto& [session, digest, value] :
       {std::tuple{chat.id, kRequestDigest, Json::parse(R"({"a":3,"b":1})")},
        std::tuple{chat.id, std::string(64, 'e'), result},
        std::tuple{new_chat().id, kRequestDigest, result}}) {
    auto conflict =
        commit_completed_turn_with_fact_set(store(), turn_id, session, digest, value, std::nullopt);
    ASSERT_FALSE(conflict.has_value());
    EXPECT_EQ(conflict.error().code, kDataOperationConflict);
  }
  for (const auto& [bad_turn, bad_digest] : {std::pair{std::string("turn"), kRequestDigest},
                                             std::pair{std::string("step_1"), kRequestDigest},
                                             std::pair{turn(), std::string(63, 'd')}}) {
    auto refused = commit_completed_turn_with_fact_set(store(), bad_turn, chat.id, bad_digest,
                                                       result, std::nullopt);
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
