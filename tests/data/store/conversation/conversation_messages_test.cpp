#include "data/store/conversation/conversation_messages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/store/conversation_fixture.hpp"
#include "data/store/journal/normalization.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store {
namespace {

using foundation::Json;
using testing::ConversationStoreTest;

AppendChatMessageRequest message(std::string operation_id, std::string session_id,
                                 std::string content, MessageRole role = MessageRole::user) {
  AppendChatMessageRequest request;
  request.operation_id = std::move(operation_id);
  request.session_id = std::move(session_id);
  request.content = std::move(content);
  request.role = role;
  return request;
}

TEST_F(ConversationStoreTest, AppendTrimsDigestsSortsMetadataAndReplays) {
  const ChatSessionRecord chat = new_chat();
  const std::string id = op("append");
  AppendChatMessageRequest request = message(id, chat.id, "  hello  ");
  request.metadata = Json::parse(R"({"b":1,"a":{"d":2,"c":3}})");
  auto appended = append_chat_message(store(), request);
  ASSERT_TRUE(appended.has_value()) << appended.error().text();
  EXPECT_EQ(appended->value.message_id, generated_entity_id("chat_message", id));
  EXPECT_EQ(appended->value.content, "hello");
  EXPECT_EQ(appended->value.content_digest, foundation::sha256_hex("hello"));
  EXPECT_EQ(scalar("SELECT metadata_json FROM chat_messages WHERE message_id='" +
                   appended->value.message_id + "'"),
            R"({"a":{"c":3,"d":2},"b":1})");
  EXPECT_EQ(scalar("SELECT updated_at_ms FROM chat_sessions WHERE session_id='" + chat.id + "'"),
            std::to_string(appended->value.created_at_ms));

  request.metadata = Json::parse(R"({"a":{"c":3,"d":2},"b":1})");
  auto replayed = append_chat_message(store(), request);
  ASSERT_TRUE(replayed.has_value()) << replayed.error().text();
  EXPECT_TRUE(replayed->receipt.replayed);
  request.content = "other";
  auto conflict = append_chat_message(store(), request);
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().code, kDataOperationConflict);

  AppendChatMessageRequest taken = message(op(), chat.id, "again");
  taken.message_id = appended->value.message_id;
  auto duplicate = append_chat_message(store(), taken);
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error().code, kDataConflict);

  auto listed = list_chat_messages(store(), chat.id);
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), appended->value);
}

TEST_F(ConversationStoreTest, AppendRefusesBadInputOnItsField) {
  const ChatSessionRecord chat = new_chat();
  struct Case {
    AppendChatMessageRequest request;
    std::string code, field;
  };
  AppendChatMessageRequest bad_message_id = message(op(), chat.id, "x");
  bad_message_id.message_id = "msg_1";
  AppendChatMessageRequest spaced_turn = message(op(), chat.id, "x");
  spaced_turn.turn_id = "turn a";
  const Case cases[] = {
      {message(op(), chat.id, " \n\t "), "data_invalid_field", "content"},
      {message(op(), chat.id, std::string(1'000'001, 'x')), "data_invalid_field", "content"},
      {message(op(), "session_1", "x"), "data_invalid_field", "sessionId"},
      {bad_message_id, "data_invalid_field", "messageId"},
      {spaced_turn, "data_invalid_field", "turnId"},
      {message(op(), "chat_missing", "x"), "data_not_found", "chat_session"},
  };
  for (const Case& c : cases) {
    auto appended = append_chat_message(store(), c.request);
    ASSERT_FALSE(appended.has_value()) << c.field;
    EXPECT_EQ(appended.error().code, c.code);
    EXPECT_EQ(c.code == "data_not_found" ? appended.error().entity_kind.value_or("")
                                         : appended.error().field_name.value_or(""),
              c.field);
  }
  auto exact = append_chat_message(store(), message(op(), chat.id, std::string(1'000'000, 'x')));
  EXPECT_TRUE(exact.has_value());
}

TEST_F(ConversationStoreTest, AssistantAppendRecordsCheckedProvenance) {
  const ChatSessionRecord chat = new_chat();
  AppendChatMessageRequest answer = message(op(), chat.id, "answer", MessageRole::assistant);
  answer.model_id = "gemma-4-e2b-it-qat-q4_0";
  answer.metadata = Json::parse(
      R"({"turnEvidence":{"contentModelReceipt":{"kind":"local","modelId":"gemma-4-e2b-it-qat-q4_0","receipt":null}}})");
  auto appended = append_chat_message(store(), answer);
  ASSERT_TRUE(appended.has_value()) << appended.error().text();
  EXPECT_EQ(appended->value.metadata["responseModelProvenance"]["executionKind"], "local");

  answer.operation_id = op();
  answer.model_id = "acme-large";
  auto refused = append_chat_message(store(), answer);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "data_invalid_model_provenance");
}

}  // namespace
}  // namespace vask::data::store
