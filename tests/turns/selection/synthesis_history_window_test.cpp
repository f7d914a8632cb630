#include "turns/selection/synthesis_history_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "turns/model_history_content.hpp"

namespace vask::turns::selection {
namespace {

using data::ChatMessageRecord;
using data::MessageRole;

ChatMessageRecord message(std::string id, MessageRole role, std::string content) {
  ChatMessageRecord record;
  record.message_id = std::move(id);
  record.role = role;
  record.content = std::move(content);
  return record;
}

std::vector<std::string> texts(const std::vector<SynthesisHistoryEntry>& window) {
  std::vector<std::string> out;
  for (const auto& entry : window) out.push_back(entry.text);
  return out;
}

TEST(SynthesisHistoryWindow, NewestSixteenOfUserAndAssistantOnly) {
  std::vector<ChatMessageRecord> history;
  for (int i = 0; i < 30; ++i) {
    history.push_back(message("m" + std::to_string(i),
                              i % 2 ? MessageRole::assistant : MessageRole::user,
                              "text " + std::to_string(i)));
    history.push_back(message("s" + std::to_string(i), MessageRole::system, "system"));
    history.push_back(message("t" + std::to_string(i), MessageRole::tool, "tool"));
  }
  const auto window = synthesis_history_window(history, std::nullopt, 512);
  ASSERT_EQ(window.size(), 16u);
  EXPECT_EQ(window.front(), (SynthesisHistoryEntry{MessageRole::assistant, "text 29"}));
  EXPECT_EQ(window.back(), (SynthesisHistoryEntry{MessageRole::user, "text 14"}));
  EXPECT_TRUE(synthesis_history_window({}, std::nullopt, 512).empty());
}

TEST(SynthesisHistoryWindow, AssistantMarkupIsLeftOutButUserMarkupStays) {
  const std::vector<ChatMessageRecord> history = {
      message("m1", MessageRole::user, "older"),
      message("m2", MessageRole::assistant, "<|im_start|>assistant"),
      message("m3", MessageRole::user, "<|im_start|> from the user"),
  };
  EXPECT_EQ(texts(synthesis_history_window(history, std::nullopt, 512)),
            (std::vector<std::string>{"<|im_start|> from the user", "older"}));
}

TEST(SynthesisHistoryWindow, LongTextKeepsItsTailFromACharacterBoundary) {
  // The last 515 bytes of "é", 512 letters and "zz" start inside the two-byte "é".
  const std::vector<ChatMessageRecord> history = {
      message("m1", MessageRole::assistant, "\u00E9" + std::string(512, 'a') + "zz")};
  EXPECT_EQ(synthesis_history_window(history, std::nullopt, 1024)[0].text,
            "\u00E9" + std::string(512, 'a') + "zz");
  EXPECT_EQ(synthesis_history_window(history, std::nullopt, 515)[0].text,
            std::string(512, 'a') + "zz");
  EXPECT_EQ(synthesis_history_window(history, std::nullopt, 2)[0].text, "zz");
}

TEST(SynthesisHistoryWindow, OnlyTheMarkedMessageIsTidied) {
  // Structured lines that the tidying collapses, long enough to be tidied.
  std::string structured;
  for (int i = 0; i < 40; ++i) structured += "-   item    " + std::to_string(i) + "   value\n";
  const std::vector<ChatMessageRecord> history = {
      message("old", MessageRole::user, structured),
      message("new", MessageRole::user, structured),
  };
  const auto window = synthesis_history_window(history, std::string("new"), 16384);
  ASSERT_EQ(window.size(), 2u);
  EXPECT_EQ(window[0].text, model_history_content(history[1], true));
  EXPECT_NE(window[0].text, structured);
  EXPECT_EQ(window[1].text, structured);
}

}  // namespace
}  // namespace vask::turns::selection
