// Golden texts of the compact and canonical writers. Every expected text here was written by hand
// from the layout rules, and the number layouts were cross-checked with an independent script
// built on Python's shortest repr(), not with the code under test.
#include "foundation/json_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/json_samples.hpp"

namespace vask::foundation {
namespace {

using test::mixed_order_object;

TEST(JsonWriterTest, CompactKeepsInsertionOrder) {
  EXPECT_EQ(write_compact_json(mixed_order_object()),
            "{\"b\":1,\"a\":{\"d\":[3,{\"z\":true,\"y\":null}],\"c\":\"x\"},\"B\":false,"
            "\"\xc3\xa9\":1.5,\"ab\":[],\"e\":{}}");
}

TEST(JsonWriterTest, CanonicalSortsKeysByBytesAtEveryDepth) {
  // "B" (0x42) < "a" < "ab" < "b" < "e" < "é" (0xC3 0xA9); arrays keep their order.
  EXPECT_EQ(canonical_json_string(mixed_order_object()),
            "{\"B\":false,\"a\":{\"c\":\"x\",\"d\":[3,{\"y\":null,\"z\":true}]},\"ab\":[],\"b\":1,"
            "\"e\":{},\"\xc3\xa9\":1.5}");
}

TEST(JsonWriterTest, CanonicalPutsAPrefixFirst) {
  Json value = Json::object();
  value["ab"] = 1;
  value["a"] = 2;
  value[""] = 3;
  EXPECT_EQ(canonical_json_string(value), "{\"\":3,\"a\":2,\"ab\":1}");
}

TEST(JsonWriterTest, StringEscapes) {
  // quote, backslash, U+0008 U+0009 U+000A U+000C U+000D, U+0001, U+001F, U+007F, solidus, é, 😀
  const std::string text = "q\"b\\\b\t\n\f\r\x01\x1f\x7f/\xc3\xa9\xf0\x9f\x98\x80";
  const std::string expected =
      "\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/\xc3\xa9\xf0\x9f\x98\x80\"";
  EXPECT_EQ(write_compact_json(Json(text)), expected);
  EXPECT_EQ(canonical_json_string(Json(text)), expected);
}

TEST(JsonWriterTest, NulAndOtherControlBytesUseLowerCaseHex) {
  EXPECT_EQ(write_compact_json(Json(std::string("a\0b\x0b\x1b", 5))), "\"a\\u0000b\\u000b\\u001b\"");
}

TEST(JsonWriterTest, KeysAreEscapedLikeStrings) {
  Json value = Json::object();
  value["k\"\n"] = 1;
  EXPECT_EQ(write_compact_json(value), "{\"k\\\"\\n\":1}");
}

TEST(JsonWriterTest, NumberTable) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {Json(1), "1"},
      {Json(1.0), "1.0"},
      {Json(12.5), "12.5"},
      {Json(0.5), "0.5"},
      {Json(0.00001), "0.00001"},
      {Json(1e-6), "1e-6"},
      {Json(1e16), "1e+16"},
      {Json(1.5e16), "1.5e+16"},
      {Json(-0.0), "-0.0"},
      {Json(1e21), "1e+21"},
      {Json(1e-7), "1e-7"},
      {Json(100.0), "100.0"},
      {Json(std::int64_t{123456789012345678}), "123456789012345678"},
      {Json(-5), "-5"},
      {Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Json(0.0), "0.0"},
      {Json(0), "0"},
      {Json(1e15), "1000000000000000.0"},
      {Json(1e17), "1e+17"},
      {Json(0.1), "0.1"},
      {Json(0.0001), "0.0001"},
      {Json(0.000025), "0.000025"},
      {Json(1.234e-5), "0.00001234"},
      {Json(1.0 / 3.0), "0.3333333333333333"},
      {Json(123456.789), "123456.789"},
      {Json(1234567890123456.7), "1234567890123456.8"},
      {Json(12345678901234567.0), "1.2345678901234568e+16"},
      {Json(-2.5e-10), "-2.5e-10"},
      {Json(-1.0), "-1.0"},
      {Json(5e-324), "5e-324"},
      {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
      {Json(9007199254740993.0), "9007199254740992.0"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
      {Json(-std::numeric_limits<double>::infinity()), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_compact_json(c.value), c.text) << "expected " << c.text;
    EXPECT_EQ(canonical_json_string(c.value), c.text) << "expected " << c.text;
  }
}

TEST(JsonWriterTest, IntegersAndDoublesStayApart) {
  EXPECT_EQ(write_compact_json(Json::array({1, 1.0, -1, -1.0})), "[1,1.0,-1,-1.0]");
}

TEST(JsonWriterTest, LiteralsAndEmptyContainers) {
  EXPECT_EQ(write_compact_json(Json::array({true, false, nullptr, Json::array(), Json::object()})),
            "[true,false,null,[],{}]");
}

}  // namespace
}  // namespace vask::foundation
