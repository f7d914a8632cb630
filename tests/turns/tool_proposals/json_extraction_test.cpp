#include "turns/tool_proposals/json_extraction.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::tool_proposals {
namespace {

// The strict test with the strict reader itself.
std::optional<std::string_view> reference_strict_structure(std::string_view text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  foundation::JsonReadLimits limits;
  limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
  const auto value = foundation::read_json(trimmed, limits);
  if (!value || !value->is_structured()) return std::nullopt;
  return trimmed;
}

// The embedded scan exactly as described: one bracket scan from every start, in order.
std::optional<std::string_view> reference_embedded_structure(std::string_view text) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (text[start] != '{' && text[start] != '[') continue;
    std::vector<char> stack;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t at = start; at < text.size(); ++at) {
      const char c = text[at];
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
        }
        continue;
      }
      if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        stack.push_back(c);
      } else if (c == '}' || c == ']') {
        if (stack.empty() || stack.back() != (c == '}' ? '{' : '[')) break;
        stack.pop_back();
        if (stack.empty()) {
          const std::string_view candidate = text.substr(start, at - start + 1);
          if (reference_strict_structure(candidate)) return candidate;
          break;
        }
      }
    }
  }
  return std::nullopt;
}

struct ExtractionCase {
  std::string text;
  std::optional<std::string> expected;  // nothing: InvalidOutput
};

TEST(JsonExtractionTest, FindsTheOneStructureOfAnAnswer) {
  const ExtractionCase cases[] = {
      {" \n {\"a\":1} \t", "{\"a\":1}"},
      {"\u3000[1,2]\u00a0", "[1,2]"},
      {"42", std::nullopt},
      {"\"text\"", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"Here:\n```json\n{\"a\":1}\n```\nDone.", "{\"a\":1}"},
      {"Here:\n```JSON\n{\"a\":1}\n```\nDone.", "{\"a\":1}"},
      {"Here:\n```yaml\n{\"a\":1}\n```\nDone.", "{\"a\":1}"},
      {"```yaml\n{\"a\":1}\n```\n```json\n{\"b\":2}\n```", "{\"b\":2}"},
      {"```\n[1,2]\n```", "[1,2]"},
      {"```{\"a\":1}```", "{\"a\":1}"},
      {"```json\n{broken\n``` then ```json\n{\"a\":1}\n```", "{\"a\":1}"},
      {"```json\n{\"a\":1}\n``` ```json\n{\"b\":2}\n```", "{\"a\":1}"},
      {"```json\nnote {\"in\":1} tail\n```", "{\"in\":1}"},
      {"```json5\n{\"a\":1}\n``` and {\"b\":2}", "{\"a\":1}"},
      {"see ```json\n{\"a\":1}", "{\"a\":1}"},
      {"note {broken [1,2] done", "[1,2]"},
      {"{\"a\":\"}\"}", "{\"a\":\"}\"}"},
      {"{\"a\":1}{\"b\":2}", "{\"a\":1}"},
      {"x {\"a\":[1,}] [true]", "[true]"},
      {"x {\"a\":1,\"a\":2} y", "{\"a\":1,\"a\":2}"},
      {"[\"unterminated", std::nullopt},
      {"{'a':1}", std::nullopt},
  };
  for (const ExtractionCase& c : cases) {
    const auto found = bounded_tool_proposal_json(c.text);
    if (c.expected) {
      ASSERT_TRUE(found) << c.text;
      EXPECT_EQ(*found, *c.expected) << c.text;
      EXPECT_GE(found->data(), c.text.data());
    } else {
      EXPECT_EQ(found, std::unexpected(ToolProposalError::invalid_output())) << c.text;
    }
  }
}

TEST(JsonExtractionTest, FenceBodyAcceptsOnlyUnlabelledOrJsonFences) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"json\n{\"a\":1}\n", "{\"a\":1}"},
      {" \tJsOn {\"a\":1}", "{\"a\":1}"},
      {"\r\nanything at all ", "anything at all"},
      {"  \n  [1] ", "[1]"},
      {"\u00a0{\"a\":1}", "{\"a\":1}"},
      {"jsonc\n{}", std::nullopt},
      {"json5\n{}", std::nullopt},
      {"json{}", std::nullopt},
      {"text\n{}", std::nullopt},
      {" \u3000 ", std::nullopt},
      {"json", ""},
  };
  for (const auto& [body, expected] : cases) {
    const auto candidate = supported_json_fence_body(body);
    EXPECT_EQ(candidate.has_value(), expected.has_value()) << body;
    if (candidate && expected) {
      EXPECT_EQ(*candidate, *expected) << body;
    }
  }
}

TEST(JsonExtractionTest, ShapeTestNeedsMatchingEnds) {
  EXPECT_TRUE(starts_and_ends_like_json("{x}"));
  EXPECT_TRUE(starts_and_ends_like_json("[x]"));
  EXPECT_FALSE(starts_and_ends_like_json("{x]"));
  EXPECT_FALSE(starts_and_ends_like_json(" {}"));
  EXPECT_FALSE(starts_and_ends_like_json(""));
}

TEST(JsonExtractionTest, StrictStructureTestFollowsTheStrictReader) {
  const std::pair<std::string, bool> cases[] = {
      {"{\"a\":1,\"a\":2}", true},
      {std::string(128, '[') + std::string(128, ']'), true},
      {std::string(129, '[') + std::string(129, ']'), false},
      {"[1e400]", false},
      {"[\"\\ud800\"]", false},
      {"[\"\xff\"]", false},
      {"[1,]", false},
      {"{\"a\":1} x", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(valid_json_structure(text).has_value(), valid) << text;
    EXPECT_EQ(reference_strict_structure(text).has_value(), valid) << text;
  }
}

TEST(JsonExtractionTest, OversizedAnswerIsRefusedBeforeScanning) {
  std::string text = "{\"a\":1}";
  text.resize(kMaxToolProposalTextBytes, ' ');
  EXPECT_TRUE(bounded_tool_proposal_json(text));
  text.push_back(' ');
  EXPECT_EQ(bounded_tool_proposal_json(text), std::unexpected(ToolProposalError::invalid_output()));
}

// The one-pass scan must give exactly what one scan per start gives. Texts are drawn from the
// bytes that steer the scan (brackets, quotes, escapes) and the strict test (scalars, commas,
// colons, white space, a surrogate escape, an invalid byte, a huge number).
TEST(JsonExtractionTest, OnePassScanMatchesScanPerStart) {
  const std::vector<std::string> pieces = {
      "{", "}", "[", "]", "\"", "\\", ",", ":", " ", "1", "x", "\"a\"", "\\\"", "null",
      "\\u00e9", "\\ud800", "\xff", "1e999", "-0.5", "\n", "[[", "]]", "{\"k\":", "true"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    ASSERT_EQ(embedded_json_structure(text), reference_embedded_structure(text)) << text;
    ASSERT_EQ(valid_json_structure(text), reference_strict_structure(text)) << text;
  }
}

std::string repeated_text(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(JsonExtractionTest, OnePassScanMatchesOnDeepAndDegenerateTexts) {
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + "1" + std::string(129, ']');
  const std::string texts[] = {
      "x " + std::string(130, '[') + std::string(130, ']'),
      "x " + too_deep,
      "[\"" + std::string(300, '[') + "\" x]",
      "[\"" + std::string(300, '[') + "\" x] [1]",
      deep_ok.substr(0, 200) + "x" + deep_ok.substr(200),
      std::string(200, '{') + "\"a\":1" + std::string(200, '}'),
      "{\"a\\\\\":[\"\\\"\",{\"b\":[]}]} tail",
      // The benchmark's degenerate shapes, smaller.
      std::string(3000, '['),
      "[\"" + std::string(3000, '[') + "\" x]",
      repeated_text("[1,", 1000) + "x",
      std::string(1500, '[') + "x" + std::string(1500, ']'),
      std::string(1500, '{') + std::string(1500, ']') + "[1]",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(embedded_json_structure(text), reference_embedded_structure(text)) << text;
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
