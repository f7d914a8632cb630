#include "turns/text_bounds.hpp"

#include <gtest/gtest.h>

namespace vask::turns {
namespace {

TEST(TextBounds, NeverSplitACharacter) {
  const std::string text = "a\xC3\xA9";  // "a" then a two-byte character
  EXPECT_EQ(bounded_head(text, 2), "a");
  EXPECT_EQ(bounded_tail(text, 2), "\xC3\xA9");
  EXPECT_EQ(bounded_tail(text, 1), "");
  EXPECT_EQ(bounded_head(text, 3), text);
  EXPECT_EQ(bounded_tail(text, 10), text);
  EXPECT_EQ(truncate_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(truncate_chars("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(truncate_chars("abc", 5), "abc");
  EXPECT_EQ(truncate_chars("abc", 0), "");
}

}  // namespace
}  // namespace vask::turns
