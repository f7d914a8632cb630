#include "foundation/json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "foundation/json_writer.hpp"

namespace vask::foundation {
namespace {

TEST(JsonReaderTest, ReadsValidValues) {
  struct Case {
    std::string text;
    std::string compact;  // the value written back by write_compact_json
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "true"},
      {" false ", "false"},
      {"\t\r\n 0 \n", "0"},
      {"\"\"", "\"\""},
      {"\"a\\u00e9\\ud83d\\ude00\\/\\\"\"", "\"a\xc3\xa9\xf0\x9f\x98\x80/\\\"\""},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[1, [2, [3]], {}]", "[1,[2,[3]],{}]"},
      {"{ \"b\" : 1 , \"a\" : [true, null, {\"c\": \"d\"}] }",
       "{\"b\":1,\"a\":[true,null,{\"c\":\"d\"}]}"},
      // the same key in two different objects
      {"{\"a\":{\"a\":1},\"b\":{\"a\":2}}", "{\"a\":{\"a\":1},\"b\":{\"a\":2}}"},
  };
  for (const Case& c : cases) {
    const auto read = read_json(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
    EXPECT_EQ(write_compact_json(*read), c.compact) << c.text;
  }
}

TEST(JsonReaderTest, RefusesInvalidTexts) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "unexpected end of input at line 1 column 1"},
      {"   ", "unexpected end of input at line 1 column 4"},
      {"[1,\n", "unexpected end of input at line 2 column 1"},
      {"\"abc", "unexpected end of input at line 1 column 5"},
      {"tru", "unexpected end of input at line 1 column 4"},
      {"1.", "unexpected end of input at line 1 column 3"},
      // trailing garbage and two values
      {"{\"a\":1} x", "unexpected text after the value at line 1 column 9"},
      {"1 2", "unexpected text after the value at line 1 column 3"},
      {"{} {}", "unexpected text after the value at line 1 column 4"},
      {"  12  34", "unexpected text after the value at line 1 column 7"},
      {"[1]]", "unexpected text after the value at line 1 column 4"},
      {"[1, 2] // c", "unexpected text after the value at line 1 column 8"},
      {"\"ok\"\n  \"two\"", "unexpected text after the value at line 2 column 3"},
      {"01", "unexpected text after the value at line 1 column 2"},
      {std::string("1\0x", 3), "unexpected text after the value at line 1 column 2"},
      {std::string("[1,\0]", 5), "unexpected character at line 1 column 4"},
      // syntax
      {"[1,]", "expected a value at line 1 column 4"},
      {"{\"a\" 1}", "expected ':' at line 1 column 6"},
      {"{1:2}", "expected a member name at line 1 column 2"},
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {"[\"a\\\"b\" 1]", "expected ',' or ']' at line 1 column 9"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' at line 1 column 8"},
      {"tx", "unexpected character at line 1 column 2"},
      {"NaN", "unexpected character at line 1 column 1"},
      {"+1", "unexpected character at line 1 column 1"},
      {"'a'", "unexpected character at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "byte order mark before the value at line 1 column 1"},
      // numbers
      {"1.x", "invalid number at line 1 column 3"},
      {"--1", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 1"},
      {"[0, -1e400]", "number out of range at line 1 column 5"},
      // strings
      {"\"a\x01\"", "unescaped control character in a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape sequence at line 1 column 3"},
      {"\"\\u12g4\"", "invalid \\u escape at line 1 column 6"},
      {"\"\\ud800\"", "unpaired UTF-16 surrogate escape at line 1 column 2"},
      {"\"\\udc00\"", "unpaired UTF-16 surrogate escape at line 1 column 2"},
      {"[\"x\", \"ab\\ud800\\u0041\"]", "unpaired UTF-16 surrogate escape at line 1 column 10"},
      // UTF-8: bare byte, overlong, truncated, encoded surrogate, beyond U+10FFFF, lone continuation
      {"\xff", "invalid UTF-8 at line 1 column 1"},
      {"\"\xff\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xe0\x80\xaf\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xe2\x82\"", "invalid UTF-8 at line 1 column 2"},
      {"\"ab\xe2\x82", "invalid UTF-8 at line 1 column 4"},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},
      {"[\n\"\x80\"]", "invalid UTF-8 at line 2 column 2"},
      {"\xc3\xa9", "unexpected character at line 1 column 1"},  // valid UTF-8 outside a string
  };
  for (const Case& c : cases) {
    const auto read = read_json(c.text);
    ASSERT_FALSE(read.has_value()) << "accepted: " << c.text;
    EXPECT_EQ(read.error().code, "json_invalid") << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(JsonReaderTest, ReportsLineAndColumnOnAMultiLineInput) {
  const std::string text =
      "{\n"
      "  \"name\": \"x\",\n"
      "  \"list\": [1, 2,\n"
      "    3 4]\n"
      "}\n";
  const auto read = read_json(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "expected ',' or ']' at line 4 column 7");
}

TEST(JsonReaderTest, RefusesDuplicateKeysByDefault) {
  const std::string text =
      "{\n"
      "  \"a\": 1,\n"
      "  \"b\": {\"a\": 2},\n"
      "    \"a\": 3\n"
      "}";
  const auto read = read_json(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, "json_invalid");
  EXPECT_EQ(read.error().message, "duplicate key at line 4 column 5");
}

TEST(JsonReaderTest, RefusesADuplicateKeyWithEscapes) {
  // "k\"" and "k\u0022" name the same key.
  const auto read = read_json("{\"k\\\"\": 1, \"k\\u0022\": 2}");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "duplicate key at line 1 column 12");
}

TEST(JsonReaderTest, RefusesADuplicateKeyInALargeObject) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":0}";
  const auto read = read_json(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "duplicate key at line 1 column " + std::to_string(text.size() - 6));
}

TEST(JsonReaderTest, LastWinsKeepsTheFirstPosition) {
  const JsonReadLimits limits{.duplicate_keys = DuplicateKeys::last_wins};
  const auto read = read_json("{\"a\":{\"x\":1},\"b\":2,\"a\":[3],\"c\":4,\"b\":5}", limits);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(write_compact_json(*read), "{\"a\":[3],\"b\":5,\"c\":4}");
}

TEST(JsonReaderTest, LastWinsInALargeObject) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"late\"}";
  const auto read = read_json(text, {.duplicate_keys = DuplicateKeys::last_wins});
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->size(), 40u);
  EXPECT_EQ(read->begin().key(), "k0");
  EXPECT_EQ(std::next(read->begin(), 3).key(), "k3");
  EXPECT_EQ((*read)["k3"], "late");
}

TEST(JsonReaderTest, ReadsAManyMemberObject) {
  std::string text = "{";
  for (int i = 0; i < 50000; ++i) {
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  }
  text += "}";
  const auto read = read_json(text);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->size(), 50000u);
  EXPECT_EQ(std::prev(read->end()).key(), "k49999");
}

TEST(JsonReaderTest, AcceptsNestingUpToTheLimit) {
  const std::string text = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(read_json(text).has_value());
}

TEST(JsonReaderTest, RefusesNestingBeyondTheLimit) {
  const auto read = read_json(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "nesting deeper than 128 at line 1 column 129");
}

TEST(JsonReaderTest, DeepNestingDoesNotExhaustTheStack) {
  const auto arrays = read_json(std::string(100000, '['));
  ASSERT_FALSE(arrays.has_value());
  EXPECT_EQ(arrays.error().message, "nesting deeper than 128 at line 1 column 129");

  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  const auto read = read_json(objects);
  ASSERT_FALSE(read.has_value());
  // Each level is the five bytes {"a": so the 129th brace is at column 641.
  EXPECT_EQ(read.error().message, "nesting deeper than 128 at line 1 column 641");
}

TEST(JsonReaderTest, HonoursASmallerDepthLimit) {
  const JsonReadLimits limits{.max_depth = 2};
  EXPECT_TRUE(read_json("[{}]", limits).has_value());
  const auto read = read_json("[{\"a\":[]}]", limits);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "nesting deeper than 2 at line 1 column 7");
  EXPECT_FALSE(read_json("[]", {.max_depth = 0}).has_value());
  EXPECT_TRUE(read_json("7", {.max_depth = 0}).has_value());
}

TEST(JsonReaderTest, RefusesTextsLargerThanTheLimit) {
  const JsonReadLimits limits{.max_bytes = 4};
  EXPECT_TRUE(read_json("1234", limits).has_value());
  const auto read = read_json("12345", limits);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, "json_too_large");
  EXPECT_EQ(read.error().message, "JSON text of 5 bytes is larger than the limit of 4 bytes");
}

// "[u,u,...,u]" with `count` elements.
std::string array_of(std::string_view unit, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += unit;
  }
  return text + "]";
}

TEST(JsonReaderTest, BoundsTheNumberOfValuesByTheByteLimit) {
  // Under a 1 MiB limit the bound is 65,536 values; the array itself is one of them.
  const JsonReadLimits limits{.max_bytes = 1024 * 1024};
  for (const std::string_view unit : {"{}", "[]", "\"\"", "\"ab\\\"\"", "0", "-1.5e3", "true"}) {
    SCOPED_TRACE(unit);
    EXPECT_TRUE(read_json(array_of(unit, 65535), limits).has_value());
    const auto read = read_json(array_of(unit, 65536), limits);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, "json_too_many_values");
    // The 65,536th element, the first value over the bound, starts after 65,535 elements.
    EXPECT_EQ(read.error().message, "more than 65536 values at line 1 column " +
                                        std::to_string(65535 * (unit.size() + 1) + 2));
  }

  // Member names count too: the object and 32,768 names leave room for all values but the last,
  // the final byte before the closing brace.
  std::string members = "{";
  for (int i = 0; i < 32768; ++i) members += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":0";
  const auto named = read_json(members + "}", limits);
  ASSERT_FALSE(named.has_value());
  EXPECT_EQ(named.error().code, "json_too_many_values");
  EXPECT_EQ(named.error().message,
            "more than 65536 values at line 1 column " + std::to_string(members.size()));

  // A larger byte limit allows one value per 16 of its bytes.
  const std::string zeros = array_of("0", 100000);
  EXPECT_FALSE(read_json(zeros, limits).has_value());
  EXPECT_TRUE(read_json(zeros, {.max_bytes = 2 * 1024 * 1024}).has_value());
}

TEST(JsonReaderTest, AHostileTextOfTinyValuesIsRefusedEarly) {
  // 16 MiB of empty objects would cost about 290 MB read; the default limits stop at 1 Mi values.
  const std::string text = array_of("{}", 16 * 1024 * 1024 / 3 - 1);
  ASSERT_LE(text.size(), JsonReadLimits{}.max_bytes);
  const auto read = read_json(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, "json_too_many_values");
  EXPECT_EQ(read.error().message, "more than 1048576 values at line 1 column 3145727");
}

TEST(JsonReaderTest, MessagesNeverQuoteTheInput) {
  const std::string inputs[] = {
      "{\"SECRETxyz\": tru}",
      "[\"SECRETxyz\" 1]",
      "{\"SECRETxyz\":1,\"SECRETxyz\":2}",
      "\"SECRETxyz\x01\"",
      "SECRETxyz",
      "\"SECRETxyz",
      "1 SECRETxyz",
      "1 \"SECRETxyz\"",
      "\"SECRETxyz\\q\"",
      "\"SECRETxyz\xff\"",
      "[987654321e999]",
  };
  for (const std::string& text : inputs) {
    const auto read = read_json(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().message.find("SECRET"), std::string::npos) << read.error().message;
    EXPECT_EQ(read.error().message.find("987654321"), std::string::npos) << read.error().message;
    EXPECT_EQ(read.error().message.find("last read"), std::string::npos) << read.error().message;
  }
}

TEST(JsonReaderTest, ClassifiesNumbers) {
  struct Case {
    const char* text;
    Json::value_t type;
    std::string compact;
  };
  const Case cases[] = {
      {"1", Json::value_t::number_unsigned, "1"},
      {"1.0", Json::value_t::number_float, "1.0"},
      {"1.50", Json::value_t::number_float, "1.5"},
      {"1e2", Json::value_t::number_float, "100.0"},
      {"1E+2", Json::value_t::number_float, "100.0"},
      {"-1", Json::value_t::number_integer, "-1"},
      {"-0", Json::value_t::number_integer, "0"},
      {"-0.0", Json::value_t::number_float, "-0.0"},
      {"18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", Json::value_t::number_float, "1.8446744073709552e+19"},
      {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", Json::value_t::number_float, "-9.223372036854776e+18"},
      {"1e-400", Json::value_t::number_float, "0.0"},
  };
  for (const Case& c : cases) {
    const auto read = read_json(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
    EXPECT_EQ(read->type(), c.type) << c.text;
    EXPECT_EQ(write_compact_json(*read), c.compact) << c.text;
  }
}

TEST(JsonReaderTest, NumberValues) {
  EXPECT_EQ(read_json("1e2")->get<double>(), 100.0);
  EXPECT_EQ(read_json("-1")->get<std::int64_t>(), -1);
  EXPECT_EQ(read_json("18446744073709551615")->get<std::uint64_t>(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(std::signbit(read_json("-0.0")->get<double>()));
}

}  // namespace
}  // namespace vask::foundation
