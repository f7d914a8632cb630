#include "turns/model_history_content.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::turns {
namespace {

data::ChatMessageRecord message_with(data::MessageRole role, std::string content) {
  data::ChatMessageRecord message;
  message.role = role;
  message.content = std::move(content);
  return message;
}

// 100 words in 20 sentences of five words, about 600 bytes.
std::string prose() {
  std::string text;
  for (int sentence = 0; sentence < 20; ++sentence) {
    if (!text.empty()) text += ' ';
    text += "Alpha bravo charlie delta echo.";
  }
  return text;
}

TEST(ModelHistoryContent, TidiesOnlyLongUserMessagesThatAskForIt) {
  std::string bullets;
  for (int i = 0; i < 5; ++i) {
    bullets += "   -   item   " + std::to_string(i) + std::string(110, 'x') + "  \n";
  }
  bullets += "\n";
  const auto tidied = model_history_content(message_with(data::MessageRole::user, bullets), true);
  EXPECT_EQ(tidied.find("  "), std::string::npos);
  EXPECT_EQ(tidied.substr(0, 9), "- item 0x");
  EXPECT_EQ(std::count(tidied.begin(), tidied.end(), '\n'), 4);

  const std::string text = prose();
  ASSERT_GE(text.size(), 512u);
  const auto sentences = model_history_content(message_with(data::MessageRole::user, text), true);
  EXPECT_EQ(std::count(sentences.begin(), sentences.end(), '\n'), 19);
  EXPECT_EQ(sentences.substr(0, 32), "Alpha bravo charlie delta echo.\n");

  const struct {
    data::MessageRole role;
    std::string content;
    bool reformat;
  } unchanged[] = {
      {data::MessageRole::user, text + " ```", true},
      {data::MessageRole::assistant, text, true},
      {data::MessageRole::user, text, false},
      {data::MessageRole::user, "short: message\n- a\n- b\n- c", true},
  };
  for (const auto& c : unchanged) {
    EXPECT_EQ(model_history_content(message_with(c.role, c.content), c.reformat), c.content);
  }
}

TEST(ModelHistoryContent, LongProseOfFewWordsStaysAsItIs) {
  std::string few_words;
  for (int i = 0; i < 10; ++i) few_words += std::string(60, 'w') + ". ";
  EXPECT_EQ(model_history_content(message_with(data::MessageRole::user, few_words), true),
            few_words);
}

}  // namespace
}  // namespace vask::turns
