#include "remote_connectors/schema/pattern_matcher.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::remote_connectors::schema {
namespace {

TEST(PatternMatcherTest, JavaScriptStyleMatching) {
  struct Case {
    std::string pattern;
    std::string subject;
    PatternMatch expected;
  };
  const Case cases[] = {
      {"^[^|\\r\\n]+$", "abc", PatternMatch::matched},
      {"^[^|\\r\\n]+$", "abc\n", PatternMatch::not_matched},  // "$" only at the very end
      {"b", "abc", PatternMatch::matched},                    // unanchored
      {"\\u0041", "A", PatternMatch::matched},
      {"a[]", "a", PatternMatch::not_matched},           // an empty class matches nothing
      {"^[^]$", "\n", PatternMatch::matched},            // and its negation anything
      {"^.$", "\xc3\xa9", PatternMatch::matched},        // one character, two bytes
      {"^\\d$", "\xd9\xa1", PatternMatch::not_matched},  // \d is ASCII only
      {".", "\xff", PatternMatch::not_matched},          // invalid UTF-8 never matches
      {"", "", PatternMatch::matched},
      {"(a+)+$", std::string(30, 'a') + "!", PatternMatch::limit_exceeded},
  };
  for (const Case& c : cases) {
    const auto pattern = CompiledPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->match(c.subject), c.expected) << c.pattern << " on " << c.subject;
  }
}

TEST(PatternMatcherTest, RefusesPatternsThatDoNotCompile) {
  for (const std::string pattern : {"(a", "a\\C", "[z-a]", "\xff"}) {
    EXPECT_FALSE(CompiledPattern::compile(pattern).has_value()) << pattern;
  }
}

TEST(PatternMatcherTest, EachLimitEndsTheMatch) {
  const auto pattern = CompiledPattern::compile("^(?:b|c)+$");
  ASSERT_TRUE(pattern.has_value());
  const std::string subject = std::string(5000, 'b') + "d";
  EXPECT_EQ(pattern->match(subject, PatternLimits{.depth_limit = 1'000'000}),
            PatternMatch::not_matched);
  EXPECT_EQ(pattern->match(subject, PatternLimits{.match_limit = 1000, .depth_limit = 1'000'000}),
            PatternMatch::limit_exceeded);
  EXPECT_EQ(pattern->match(subject, PatternLimits{.depth_limit = 100}),
            PatternMatch::limit_exceeded);
  EXPECT_EQ(pattern->match(subject, PatternLimits{.depth_limit = 1'000'000, .heap_limit_kib = 1}),
            PatternMatch::limit_exceeded);
}

}  // namespace
}  // namespace vask::remote_connectors::schema
