#include "data/store/conversation/conversation_usage_ledger.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/store/conversation_fixture.hpp"

namespace vask::data::store {
namespace {

using testing::ConversationStoreTest;

RecordModelUsage cloud_usage(const std::string& turn, const std::string& chat) {
  return {turn, chat, ModelExecutionKind::cloud, "acme", "acme-large", 100, 20, 5'000};
}

TEST_F(ConversationStoreTest, UsageIsRecordedOncePerTurnAndTotalled) {
  const std::string chat = new_chat().id;
  auto empty = model_usage_ledger_stats(store(), std::nullopt);
  ASSERT_TRUE(empty.has_value()) << empty.error().text();

  ASSERT_TRUE(record_model_usage(store(), cloud_usage("turn_l1", chat)).has_value());
  ASSERT_TRUE(record_model_usage(store(), cloud_usage("turn_l1", chat)).has_value());
  EXPECT_EQ(count("model_usage_ledger WHERE turn_id='turn_l1'"), "1");

  RecordModelUsage changed = cloud_usage("turn_l1", chat);
  changed.output_tokens = 21;
  auto conflict = record_model_usage(store(), changed);
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().code, kDataOperationConflict);

  ASSERT_TRUE(record_model_usage(
                  store(),
                  {"turn_l2", chat, ModelExecutionKind::cloud, "acme", "acme-large", {}, {}, 6'000})
                  .has_value());
  ASSERT_TRUE(
      record_model_usage(
          store(),
          {"turn_l3", chat, ModelExecutionKind::local, {}, "gemma-4-e2b-it-qat-q4_0", 7, 3, 1'000})
          .has_value());

  auto all = model_usage_ledger_stats(store(), 0);
  ASSERT_TRUE(all.has_value()) << all.error().text();
  ModelUsageLedgerStats expected{0, 1, 2, 7, 3, 100, 20, 1, 1};
  expected.total_local_turns += empty->total_local_turns;
  expected.total_cloud_turns += empty->total_cloud_turns;
  EXPECT_EQ(*all, expected);
  auto recent = model_usage_ledger_stats(store(), 5'500);
  ASSERT_TRUE(recent.has_value());
  EXPECT_EQ(recent->total_cloud_turns, 1u);
  EXPECT_EQ(recent->cloud_turns_without_usage, 1u);
  EXPECT_EQ(recent->total_local_turns, 0u);
}

TEST_F(ConversationStoreTest, UsageRefusalsWriteNothing) {
  const std::string chat = new_chat().id;
  RecordModelUsage half = cloud_usage("turn_r1", chat);
  half.output_tokens.reset();
  RecordModelUsage huge = cloud_usage("turn_r2", chat);
  huge.input_tokens = std::uint64_t{1} << 63;
  RecordModelUsage early = cloud_usage("turn_r3", chat);
  early.completed_at_ms = -1;
  struct Case {
    RecordModelUsage usage;
    std::string code, diagnostic;
  };
  const Case cases[] = {
      {half, "data_invalid_field", "model usage token evidence is incomplete"},
      {early, "data_invalid_field", "model usage token evidence is incomplete"},
      {huge, "data_invalid_field", "model usage input token count is too large"},
      {cloud_usage("step_1", chat), "data_invalid_field", "identifier must start with turn_"},
      {cloud_usage("turn_r4", "chat_missing"), "data_not_found",
       "chat_session record was not found"},
  };
  for (const Case& c : cases) {
    auto recorded = record_model_usage(store(), c.usage);
    ASSERT_FALSE(recorded.has_value()) << c.diagnostic;
    EXPECT_EQ(recorded.error().code, c.code);
    EXPECT_EQ(recorded.error().diagnostic, c.diagnostic);
  }
  EXPECT_EQ(count("model_usage_ledger WHERE session_id='" + chat + "'"), "0");
  auto refused = model_usage_ledger_stats(store(), -1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().diagnostic, "ledger start time is invalid");
}

}  // namespace
}  // namespace vask::data::store
