#include "data/chat_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "data/record_values.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data {
namespace {

using foundation::Json;
using foundation::read_json_value;

constexpr const char* kUntitledSession =
    R"({"id":"chat_1","projectId":null,"title":"","titleSource":"untitled","customName":false,)"
    R"("routingMode":"automatic","providerId":null,"modelId":null,"contextLimitTokens":null,)"
    R"("archivedAtMs":null,"createdAtMs":10,"updatedAtMs":20})";

ChatSessionRecord untitled_session() {
  return {"chat_1", std::nullopt, "", "untitled", false, ChatSessionRoutingMode::automatic,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt, 10, 20};
}

constexpr const char* kMessage =
    R"({"messageId":"message_1","sessionId":"chat_1","turnId":"turn_1","role":"assistant",)"
    R"("content":"Hi","providerId":null,"modelId":"m1","metadata":{"z":1,"a":[]},)"
    R"("contentDigest":"abc","createdAtMs":30})";

// Reads `input` as T and returns the reader's message, or "" when it reads.
template <class T>
std::string reading_error(const char* input) {
  const auto read = read_json_value<T>(Json::parse(input));
  return read ? std::string() : read.error().message;
}

TEST(ChatRecordsTest, UntitledSessionWritesEveryAbsentValueAsNullAndReadsBack) {
  EXPECT_EQ(to_json_text(untitled_session()), kUntitledSession);
  EXPECT_EQ(read_json_value<ChatSessionRecord>(Json::parse(kUntitledSession)), untitled_session());
}

TEST(ChatRecordsTest, SessionReaderDefaultsOptionalsAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* input;
    const char* message;  // "" when the input reads
  };
  const Case cases[] = {
      {R"({"id":"chat_1","title":"","titleSource":"untitled","customName":false,)"
       R"("routingMode":"automatic","createdAtMs":10,"updatedAtMs":20,"pinned":true})",
       ""},
      {R"({"id":"chat_1","title":"T","titleSource":"user","routingMode":"cloud",)"
       R"("createdAtMs":10,"updatedAtMs":20})",
       "missing field `customName`"},
      {R"({"id":"c","title":"","titleSource":"untitled","customName":false,)"
       R"("routingMode":"automatic","contextLimitTokens":1024,"createdAtMs":1,"updatedAtMs":1})",
       ""},
      {R"({"id":"c","title":"","titleSource":"untitled","customName":false,)"
       R"("routingMode":"automatic","contextLimitTokens":4294967296,"createdAtMs":1,)"
       R"("updatedAtMs":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"c","title":"","titleSource":"untitled","customName":false,)"
       R"("routingMode":"automatic","contextLimitTokens":-1,"createdAtMs":1,"updatedAtMs":1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"c","title":"","titleSource":"untitled","customName":false,)"
       R"("routingMode":"local","createdAtMs":1,"updatedAtMs":1})",
       "unknown variant `local`, expected one of `automatic`, `on_device`, `cloud`"},
      {R"(["chat_1",null,"","untitled",false,{"on_device":null},null,"m",2048,null,1,1])", ""},
      {R"(["chat_1",null,"","untitled",false,"automatic",null,null,null,null,1])",
       "invalid length 11, expected struct ChatSessionRecord with 12 elements"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reading_error<ChatSessionRecord>(c.input), c.message) << c.input;
  }
  const auto without_project = read_json_value<ChatSessionRecord>(Json::parse(cases[0].input));
  ASSERT_TRUE(without_project);
  EXPECT_EQ(without_project->project_id, std::nullopt);
}

TEST(ChatRecordsTest, MessageKeepsItsMetadataValueAndIgnoresUnknownKeys) {
  Json input = Json::parse(kMessage);
  input["legacy"] = "dropped";
  const auto message = read_json_value<ChatMessageRecord>(input);
  ASSERT_TRUE(message) << message.error().message;
  EXPECT_EQ(to_json_text(*message), kMessage);

  input["metadata"] = nullptr;
  const auto null_metadata = read_json_value<ChatMessageRecord>(input);
  ASSERT_TRUE(null_metadata);
  EXPECT_TRUE(null_metadata->metadata.is_null());

  input.erase("metadata");
  EXPECT_EQ(reading_error<ChatMessageRecord>(input.dump().c_str()), "missing field `metadata`");
}

TEST(ChatRecordsTest, RoleAcceptsItsFourTextsExactly) {
  EXPECT_EQ(to_json_text(MessageRole::assistant), R"("assistant")");
  EXPECT_EQ(read_json_value<MessageRole>(Json::parse(R"({"tool":null})")), MessageRole::tool);
  for (const char* role : {R"("User")", R"("developer")", R"({"Tool":null})"}) {
    const auto read = read_json_value<MessageRole>(Json::parse(role));
    ASSERT_FALSE(read) << role;
    EXPECT_NE(read.error().message.find("`user`, `assistant`, `system`, `tool`"),
              std::string::npos)
        << read.error().message;
  }
}

TEST(ChatRecordsTest, AppendRequestIsClosedAndItsMetadataMustBeAnObject) {
  const Json base = Json::parse(
      R"({"operationId":"op-1","sessionId":"chat_1","role":"user","content":"Hello"})");
  const auto plain = read_append_chat_message_request(base);
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->metadata, Json::object());
  EXPECT_EQ(plain->message_id, std::nullopt);

  struct Case {
    const char* key;
    Json value;
    const char* message;  // "" when the request reads
  };
  const Case cases[] = {
      {"metadata", Json::parse(R"({"source":"composer"})"), ""},
      {"metadata", Json::array(), "invalid type: sequence, expected a map"},
      {"metadata", nullptr, "invalid type: null, expected a map"},
      {"metadata", "x", "invalid type: string \"x\", expected a map"},
      {"legacy", true,
       "unknown field `legacy`, expected one of `operationId`, `messageId`, `sessionId`, "
       "`turnId`, `role`, `content`, `providerId`, `modelId`, `metadata`"},
  };
  for (const Case& c : cases) {
    Json input = base;
    input[c.key] = c.value;
    const auto read = read_append_chat_message_request(input);
    EXPECT_EQ(read ? std::string() : read.error().message, c.message) << c.key << c.value;
  }

  const auto positional = read_append_chat_message_request(
      Json::parse(R"(["op-1",null,"chat_1",null,"tool","out",null,null,[]])"));
  ASSERT_FALSE(positional);
  EXPECT_EQ(positional.error().message, "invalid type: sequence, expected a map");
}

TEST(ChatRecordsTest, ModelSelectionIsClosedAndLeavesTheModelToTheStore) {
  const auto on_device =
      read_json_value<ChatSessionModelSelection>(Json::parse(R"({"mode":"on_device"})"));
  ASSERT_TRUE(on_device);
  EXPECT_EQ(*on_device, (ChatSessionModelSelection{ChatSessionRoutingMode::on_device,
                                                    std::nullopt, std::nullopt}));

  EXPECT_EQ(reading_error<ChatSessionModelSelection>(R"({"modelId":"m"})"),
            "missing field `mode`");
  EXPECT_EQ(reading_error<ChatSessionModelSelection>(R"({"mode":"cloud","temperature":1})"),
            "unknown field `temperature`, expected one of `mode`, `providerId`, `modelId`");
  EXPECT_EQ(reading_error<UpdateChatSessionContextRequest>(
                R"({"operationId":"o","sessionId":"chat_1","modelSelection":{"mode":"automatic",)"
                R"("x":1}})"),
            "unknown field `x`, expected one of `mode`, `providerId`, `modelId`");
}

TEST(ChatRecordsTest, SessionRequestsReadTheirFieldsAndRefuseOthers) {
  const auto create = read_json_value<CreateChatSessionRequest>(
      Json::parse(R"({"operationId":"o","title":"Plans","projectId":null})"));
  ASSERT_TRUE(create);
  EXPECT_EQ(*create, (CreateChatSessionRequest{"o", std::nullopt, "Plans", std::nullopt,
                                               std::nullopt}));

  const auto configured = read_json_value<CreateConfiguredChatSessionRequest>(Json::parse(
      R"({"operationId":"o","modelSelection":{"mode":"cloud","providerId":"p","modelId":"m"}})"));
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->model_selection,
            (ChatSessionModelSelection{ChatSessionRoutingMode::cloud, "p", "m"}));

  const auto update = read_json_value<UpdateChatSessionContextRequest>(Json::parse(
      R"({"operationId":"o","sessionId":"chat_1","modelSelection":{"mode":"automatic"},)"
      R"("contextLimitTokens":8192})"));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->context_limit_tokens, 8192u);
  EXPECT_EQ(update->title, std::nullopt);

  EXPECT_EQ(reading_error<CreateConfiguredChatSessionRequest>(R"({"operationId":"o"})"),
            "missing field `modelSelection`");
  EXPECT_EQ(reading_error<CreateChatSessionRequest>(R"({"operationId":"o","sessionId":"s"})"),
            "unknown field `sessionId`, expected one of `operationId`, `projectId`, `title`, "
            "`providerId`, `modelId`");
}

TEST(ChatRecordsTest, RecoverableDeletionNestsTheWholeSession) {
  const RecoverableChatDeletionRecord deletion{untitled_session(), 100, 10100};
  const std::string text = to_json_text(deletion);
  EXPECT_EQ(text, std::string(R"({"session":)") + kUntitledSession +
                      R"(,"deletedAtMs":100,"purgeAfterMs":10100})");
  EXPECT_EQ(read_json_value<RecoverableChatDeletionRecord>(Json::parse(text)), deletion);
}

}  // namespace
}  // namespace vask::data
