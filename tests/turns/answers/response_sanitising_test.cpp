#include "turns/answers/response_sanitising.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::answers {
namespace {

TEST(SanitizeAssistantResponse, RemovesReasoningBlocks) {
  struct Case {
    std::string_view text;
    std::string_view answer;
    std::vector<ReasoningBlock> reasoning;
  };
  const Case cases[] = {
      {"<THINK>plan</Think> Answer", "Answer", {{"plan", ReasoningKind::think}}},
      {"Before <thought>never closed", "Before", {{"never closed", ReasoningKind::thought}}},
      {"<thought>a</thought>x<think>b</think>y",
       "xy",
       {{"a", ReasoningKind::thought}, {"b", ReasoningKind::think}}},
      {" stray </think> tag ", "stray  tag", {}},
      {"  no tags at all  ", "  no tags at all  ", {}},
      // Removing the inner tag joins the outer pieces into a closing tag, removed in turn.
      {"ok </th</thought>ink>", "ok", {}},
      {"<thi<think>nk>x", "<thi", {{"nk>x", ReasoningKind::think}}},
      {"x </th</th</think>ink>ink> y", "x  y", {}},
      {"a <th</thought>ought>b</th</think>ought> c", "a b c", {}},
  };
  for (const Case& c : cases) {
    const SanitizedResponse result = sanitize_assistant_response(c.text);
    EXPECT_EQ(result.answer, c.answer) << c.text;
    EXPECT_EQ(result.reasoning, c.reasoning) << c.text;
  }
}

}  // namespace
}  // namespace vask::turns::answers
