#include "data/native_data_error.hpp"

#include <string>

#include <gtest/gtest.h>

#include "data/enumerations.hpp"
#include "foundation/record.hpp"

namespace vask::data {
namespace {

TEST(NativeDataErrorTest, ConstructorsFillTheirPartsAndJsonLeavesOutAbsentOnes) {
  struct Case {
    NativeDataError error;
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {NativeDataError::make("data_lock_failed", "data-store write lock was poisoned"),
       R"({"code":"data_lock_failed","diagnostic":"data-store write lock was poisoned"})",
       "data_lock_failed: data-store write lock was poisoned"},
      {NativeDataError::field(kDataInvalidField, "chat_session", "contextLimitTokens", "too small"),
       R"({"code":"data_invalid_field","entityKind":"chat_session","field":"contextLimitTokens",)"
       R"("diagnostic":"too small"})",
       "data_invalid_field: too small"},
      {NativeDataError::corrupt("chat_message", "role"),
       R"({"code":"data_corrupt","entityKind":"chat_message","field":"role",)"
       R"("diagnostic":"persisted chat_message.role has an unsupported value"})",
       "data_corrupt: persisted chat_message.role has an unsupported value"},
      {NativeDataError::storage("disk I/O error: database is locked"),
       R"({"code":"data_storage_failed","diagnostic":"disk I/O error: database is locked"})",
       "data_storage_failed: disk I/O error: database is locked"},
      {NativeDataError::not_found("project"),
       R"({"code":"data_not_found","entityKind":"project",)"
       R"("diagnostic":"project record was not found"})",
       "data_not_found: project record was not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foundation::write_json_value(c.error).dump(), c.json);
    EXPECT_EQ(c.error.text(), c.text);
  }
}

template <class E>
NativeDataError refusal(const std::expected<E, NativeDataError>& parsed) {
  EXPECT_FALSE(parsed.has_value());
  return parsed ? NativeDataError{} : parsed.error();
}

TEST(NativeDataErrorTest, ParsersRefuseAnyTextButTheExactStoredOneAsCorrupt) {
  struct Case {
    NativeDataError refused;
    NativeDataError expected;
  };
  const Case cases[] = {
      {refusal(parse_message_role("User")), NativeDataError::corrupt("chat_message", "role")},
      {refusal(parse_message_role(" user")), NativeDataError::corrupt("chat_message", "role")},
      {refusal(parse_message_role("")), NativeDataError::corrupt("chat_message", "role")},
      {refusal(parse_connection_kind("MCP")), NativeDataError::corrupt("connection", "kind")},
      {refusal(parse_connection_state("Connected")),
       NativeDataError::corrupt("connection", "connectionState")},
      {refusal(parse_project_data_policy("cloud")),
       NativeDataError::corrupt("project", "dataPolicy")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.refused, c.expected) << c.expected.diagnostic;
}

TEST(NativeDataErrorTest, ParsersReadTheStoredTexts) {
  EXPECT_EQ(parse_message_role("tool"), MessageRole::tool);
  EXPECT_EQ(parse_connection_kind("connector"), ConnectionKind::connector);
  EXPECT_EQ(parse_connection_state("connected"), ConnectionState::connected);
  EXPECT_EQ(parse_connection_state("disconnected"), ConnectionState::disconnected);
  EXPECT_EQ(parse_project_data_policy("cloud_permitted"), ProjectDataPolicy::cloud_permitted);
}

TEST(NativeDataErrorTest, StoredEnumerationsUseTheirStoredTextsInJson) {
  EXPECT_EQ(foundation::write_json_value(ProjectDataPolicy::local_only), "local_only");
  EXPECT_EQ(foundation::read_json_value<ConnectionState>("unavailable"),
            ConnectionState::unavailable);
  const auto role = foundation::read_json_value<MessageRole>("User");
  ASSERT_FALSE(role);
  EXPECT_EQ(role.error().message,
            "unknown variant `User`, expected one of `user`, `assistant`, `system`, `tool`");
}

}  // namespace
}  // namespace vask::data
