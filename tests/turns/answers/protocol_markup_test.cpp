#include "turns/answers/protocol_markup.hpp"

#include <gtest/gtest.h>

namespace vask::turns::answers {
namespace {

TEST(ProtocolMarkup, FindsMarkersThroughLookAlikesAndCase) {
  const std::pair<const char*, bool> cases[] = {
      {"plain answer with a | pipe and <b>tags</b>", false},
      {"<|im_start|>assistant", true},
      {"end of turn |>", true},
      {"<TOOL_CALL>{}</TOOL_CALL>", true},
      {"\uFF1Ctool_call\uFF1E", true},
      {"\u2039|system", true},
      {"\u3008|end|\u3009", true},
      {"a < | b", false},
  };
  for (const auto& [text, marked] : cases) {
    EXPECT_EQ(has_model_protocol_markup(text), marked) << text;
  }
}

}  // namespace
}  // namespace vask::turns::answers
