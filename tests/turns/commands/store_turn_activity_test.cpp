#include "turns/commands/store_turn_activity.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/store/conversation/conversation_activity.hpp"
#include "data/store/conversation_fixture.hpp"

namespace vask::turns::commands {
namespace {

using activity::ActivityFailureCategory;
using activity::ActivityState;

class StoreTurnActivityTest : public data::store::testing::ConversationStoreTest {};

// The commands' view of a turn's activity reaches the records of the encrypted store.
TEST_F(StoreTurnActivityTest, TurnActivityIsKeptInTheStore) {
  const auto chat = new_chat();
  StoreTurnActivity activity(store());

  auto begun = activity.begin_chat_activity("turn_store_activity", chat.id);
  ASSERT_TRUE(begun.has_value()) << begun.error().text();
  EXPECT_EQ(begun->state, ActivityState::queued);

  ASSERT_TRUE(activity.transition_chat_activity("turn_store_activity", chat.id, ActivityState::routing,
                                                std::nullopt));
  auto failed = activity.transition_chat_activity("turn_store_activity", chat.id, ActivityState::failed,
                                                  ActivityFailureCategory::routing);
  ASSERT_TRUE(failed.has_value()) << failed.error().text();

  auto listed = data::store::list_chat_activity_records(store());
  ASSERT_TRUE(listed.has_value());
  const auto stored = std::ranges::find_if(
      *listed, [&](const activity::ActivityRecord& record) { return record.session_id == chat.id; });
  ASSERT_NE(stored, listed->end());
  EXPECT_EQ(stored->state, ActivityState::failed);
  EXPECT_EQ(stored->failure_category, ActivityFailureCategory::routing);

  auto other_chat = activity.begin_chat_activity("turn_store_activity", new_chat().id);
  ASSERT_FALSE(other_chat.has_value());
  EXPECT_EQ(other_chat.error().code, "activity_identity_conflict");
}

}  // namespace
}  // namespace vask::turns::commands
