#include "turns/runtime/content_messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::runtime {
namespace {

std::vector<data::ChatMessageRecord> long_history() {
  std::vector<data::ChatMessageRecord> history;
  // Nine messages of 2,000 bytes, the newest a user message.
  for (int i = 0; i < 9; ++i) {
    data::ChatMessageRecord message;
    message.role = i % 2 == 0 ? data::MessageRole::user : data::MessageRole::assistant;
    message.content = std::string(2000, static_cast<char>('a' + i));
    history.push_back(std::move(message));
  }
  return history;
}

std::size_t history_bytes(const std::vector<inference::contracts::LocalChatMessage>& messages) {
  std::size_t bytes = 0;
  for (std::size_t i = 1; i < messages.size(); ++i) bytes += messages[i].content.size();
  return bytes;
}

TEST(ContentMessages, BudgetTheHistoryByModel) {
  const auto history = long_history();
  const std::string contract = R"({"schema":"answer"})";
  const auto cloud = cloud_messages(contract, history);
  const auto local_default = local_messages(contract, history, std::nullopt, 1024, false);
  const auto local_explicit = local_messages(contract, history, 32768, 1024, false);
  const auto local_small = local_messages(contract, history, 4096, 1024, false);
  const auto budgeted_local = cloud_messages_with_context_budget(contract, history, true, 4096);
  const auto budgeted_cloud = cloud_messages_with_context_budget(contract, history, false, 4096);

  ASSERT_FALSE(cloud.empty());
  EXPECT_EQ(cloud.front().content, contract);
  EXPECT_EQ(local_default, local_explicit);
  // A small context keeps less history than the default; without a reservation it keeps more.
  EXPECT_LT(history_bytes(local_small), history_bytes(local_default));
  EXPECT_GT(history_bytes(budgeted_local), history_bytes(local_small));
  // A cloud model ignores the context limit unless asked to budget by it.
  EXPECT_EQ(budgeted_cloud, cloud);
  EXPECT_LT(history_bytes(budgeted_local), history_bytes(cloud));
}

}  // namespace
}  // namespace vask::turns::runtime
