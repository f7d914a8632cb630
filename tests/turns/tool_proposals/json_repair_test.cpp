#include "turns/tool_proposals/json_repair.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vask::turns::tool_proposals {
namespace {

TEST(JsonRepairTest, RepairsOnlyTheListedMistakes) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"{\"a\":1,}", "{\"a\":1}"},
      {"[1,2,]", "[1,2]"},
      {"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}"},
      {"[1 2 {} []]", "[1,2,{},[]]"},
      {"{\"a\":\"x\ny\"}", "{\"a\":\"x\\ny\"}"},
      {"{\"a\":\"say \"hi\" now\"}", "{\"a\":\"say \\\"hi\\\" now\"}"},
      {"{\"a\": \"b\" \u00a0}", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"{'a':1}", std::nullopt},
      {"{a:1}", std::nullopt},
      {"[1,] // note", std::nullopt},
      {"[tru,]", std::nullopt},
      {"[1.,]", std::nullopt},
      {"[--1,]", std::nullopt},
      {"[nan,]", std::nullopt},
      {"[\"open", std::nullopt},
      {"[\"a\u0085b\",]", std::nullopt},
      {"[\"a\x01\",]", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(repair_bounded_json(text), expected) << text;
  }
}

TEST(JsonRepairTest, BudgetIsSixtyFourRepairs) {
  EXPECT_TRUE(repair_bounded_json("[\"" + std::string(64, '\t') + "\"]"));
  EXPECT_FALSE(repair_bounded_json("[\"" + std::string(65, '\t') + "\"]"));

  std::string sixty_four = "[";
  for (int i = 0; i < 65; ++i) sixty_four += "1 ";
  sixty_four += "]";
  EXPECT_TRUE(repair_bounded_json(sixty_four));  // 64 inserted commas
  std::string sixty_five = sixty_four;
  sixty_five.insert(sixty_five.size() - 1, ",");  // and one dropped comma
  EXPECT_FALSE(repair_bounded_json(sixty_five));
}

TEST(JsonRepairTest, InputMustBeWithinBounds) {
  std::string text = "[1,]";
  text.resize(kMaxRepairInputBytes, ' ');
  EXPECT_EQ(repair_bounded_json(text), "[1]");
  text.push_back(' ');
  EXPECT_FALSE(repair_bounded_json(text));
}

TEST(JsonRepairTest, StringTokenReportsEndAndRepairs) {
  const std::string text = "x\"a\tb\" , 1";
  const auto token = tokenize_relaxed_json_string(text, 1);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->text, "\"a\\tb\"");
  EXPECT_EQ(token->end, 6U);
  EXPECT_EQ(token->repairs, 1U);
  EXPECT_FALSE(tokenize_relaxed_json_string("\"ends in \\", 0));
  EXPECT_EQ(tokenize_relaxed_json_string("\"a\\\"b\"", 0)->text, "\"a\\\"b\"");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
