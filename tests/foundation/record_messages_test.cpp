// Error messages quote hostile input only as a short, escaped excerpt: they reach the text log.
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

enum class Mood { calm, bright };

constexpr auto enum_texts(Mood) {
  using enum Mood;
  return std::to_array<EnumText<Mood>>({{calm, "calm"}, {bright, "bright"}});
}

struct Sample {
  std::uint16_t level = 0;
  Mood mood = Mood::calm;

  static constexpr auto json_record() {
    using namespace record_fields;
    return closed_record("Sample", defaulted(&Sample::level, "level"),
                         defaulted(&Sample::mood, "mood"));
  }
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

Json object_with(const std::string& key, Json value) {
  Json object = Json::object();
  object[key] = std::move(value);
  return object;
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(RecordMessagesTest, HostileInputYieldsAShortPlainMessage) {
  struct Case {
    const char* what;
    Json input;
  };
  const Case cases[] = {
      {"10 MiB string for an integer", object_with("level", std::string(10 * kMiB, 'x'))},
      {"controls in a wrong-type string", object_with("level", "a\x01\x1b[2J\x7f\xc2\x85z")},
      {"wrong-type string of controls", object_with("level", std::string(kMiB, '\n'))},
      {"key with a line break and controls", object_with("lev\nel\r\x1b[31m\x07", 1)},
      {"1 MiB key", object_with(std::string(kMiB, 'k'), 1)},
      {"1 MiB enum text", object_with("mood", std::string(kMiB, 'm'))},
      {"enum text with controls", object_with("mood", std::string("calm\n\0\xc2\x9bx", 9))},
      {"enum text of C1 controls", object_with("mood", repeated("\xc2\x9b", kMiB))},
      {"1 MiB one-key enum object",
       object_with("mood", object_with(std::string(kMiB, 'o') + "\n", nullptr))},
      {"multi-byte text cut anywhere", object_with("mood", "a" + repeated("\xe2\x82\xac", kMiB))},
      {"10 MiB string for a record", Json(std::string(10 * kMiB, 'r'))},
  };
  for (const Case& c : cases) {
    const Result<Sample> sample = read_json_value<Sample>(c.input);
    ASSERT_FALSE(sample) << c.what;
    const std::string& message = sample.error().message;
    EXPECT_LE(message.size(), 400u) << c.what;
    EXPECT_FALSE(has_control_character(message)) << c.what << ": " << message;
    EXPECT_TRUE(is_valid_utf8(message)) << c.what;
  }
}

TEST(RecordMessagesTest, QuotesAnEscapedPrefixAndTheLengthOfLongText) {
  struct Case {
    Json input;
    std::string message;
  };
  const Case cases[] = {
      {object_with("level", std::string(100, 'x')),
       "invalid type: string \"" + std::string(48, 'x') + "\"... (100 bytes), expected u16"},
      {object_with("mood", std::string(49, 'm')),
       "unknown variant `" + std::string(48, 'm') +
           "`... (49 bytes), expected `calm` or `bright`"},
      {object_with("a\nb\x01\x7f", 1),
       "unknown field `a\\nb\\u0001\\u007f`, expected `level` or `mood`"},
      {object_with("level", "\x1f\xc2\x80"),
       R"(invalid type: string "\u001f\u0080", expected u16)"},
      // The cut falls before a three-byte character that would cross the limit.
      {object_with("mood", std::string(47, 'e') + "\xe2\x82\xac"),
       "unknown variant `" + std::string(47, 'e') + "`... (50 bytes), expected `calm` or `bright`"},
  };
  for (const Case& c : cases) {
    const Result<Sample> sample = read_json_value<Sample>(c.input);
    ASSERT_FALSE(sample) << c.message;
    EXPECT_EQ(sample.error().message, c.message);
  }
}

}  // namespace
}  // namespace vask::foundation
