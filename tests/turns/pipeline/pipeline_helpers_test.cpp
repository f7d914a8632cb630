#include "turns/pipeline/pipeline_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::pipeline {
namespace {

data::ChatMessageRecord message(data::MessageRole role, std::string content) {
  data::ChatMessageRecord record;
  record.role = role;
  record.content = std::move(content);
  return record;
}

TEST(RecentAssistantText, TakesTheNewestCleanAssistantAnswer) {
  using enum data::MessageRole;
  const std::vector<data::ChatMessageRecord> history = {
      message(assistant, "older clean answer"),
      message(user, "a later question"),
      message(assistant, "<tool_call>{\"name\":\"x\"}</tool_call>"),
      message(assistant, " \n\t "),
  };
  EXPECT_EQ(recent_assistant_text(history), "older clean answer");
  EXPECT_EQ(recent_assistant_text(std::vector{message(user, "only a question")}), std::nullopt);
}

TEST(RecentAssistantText, CutsALongAnswerAtACharacterBoundary) {
  // 8,191 ASCII bytes, then a two-byte character that would cross the 8,192-byte limit.
  const std::string long_answer = std::string(8191, 'a') + "\xC3\xA9" + "tail";
  const auto text = recent_assistant_text(
      std::vector{message(data::MessageRole::assistant, long_answer)});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(8191, 'a'));
}

TEST(ClampTokenLimit, KeepsTheLimitWithinItsBounds) {
  struct Case {
    std::optional<std::uint32_t> requested;
    std::uint32_t maximum;
    std::uint32_t expected;
  } cases[] = {
      {1000, 32768, 4096},     {20000, 32768, 20000}, {50000, 32768, 32768},
      {std::nullopt, 32768, 32768}, {5000, 1000, 4096},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_token_limit(c.requested, c.maximum), c.expected)
        << c.requested.value_or(0) << " of " << c.maximum;
  }
}

}  // namespace
}  // namespace vask::turns::pipeline
