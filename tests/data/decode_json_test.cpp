#include "data/decode_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::data {
namespace {

TEST(DecodeJsonTest, ReadsTheWantedType) {
  auto empty = decode_json<std::vector<std::string>>("[]", "connection", "grantedCapabilityIds");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  auto ids = decode_json<std::vector<std::string>>(R"(["a","b"])", "workflow_step", "depends_on");
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(*ids, (std::vector<std::string>{"a", "b"}));

  auto any = decode_json<foundation::Json>(R"({"z":1,"a":null})", "chat_message", "metadata");
  ASSERT_TRUE(any.has_value());
  EXPECT_EQ(any->begin().key(), "z");
}

TEST(DecodeJsonTest, UnreadableColumnIsCorruptForTheNamedField) {
  for (std::string_view text : {"{}", "", "[1]", "[\"a\"] x", "{\"a\":1,\"a\":2}"}) {
    auto decoded = decode_json<std::vector<std::string>>(text, "mod", "capabilityIds");
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error().code, "data_corrupt");
    EXPECT_EQ(decoded.error().entity_kind, "mod");
    EXPECT_EQ(decoded.error().field_name, "capabilityIds");
    EXPECT_FALSE(decoded.error().diagnostic.empty());
  }
}

}  // namespace
}  // namespace vask::data
