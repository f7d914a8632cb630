#include "foundation/json_writer.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::foundation {
namespace {

TEST(PrettyJsonTest, LaysOutContainersOneItemPerLine) {
  const Json value =
      *read_json(R"({"k\"ey":[{"a":1.0,"b":[]},"é\u0001"],"empty":{},"n":null})");
  EXPECT_EQ(write_pretty_json(value, 2, 0),
            "{\n"
            "  \"k\\\"ey\": [\n"
            "    {\n"
            "      \"a\": 1.0,\n"
            "      \"b\": []\n"
            "    },\n"
            "    \"é\\u0001\"\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"n\": null\n"
            "}");
  EXPECT_EQ(write_pretty_json(Json::array({true}), 3, 2), "[\n         true\n      ]");
}

TEST(PrettyJsonTest, ScalarsAndEmptyContainersStayOnOneLine) {
  EXPECT_EQ(write_pretty_json(Json("a/b\x7f"), 2, 5), "\"a/b\x7f\"");
  EXPECT_EQ(write_pretty_json(Json(1e16), 2, 0), "1e+16");
  EXPECT_EQ(write_pretty_json(Json::object(), 2, 4), "{}");
  EXPECT_EQ(write_pretty_json(Json::array(), 2, 4), "[]");
}

}  // namespace
}  // namespace vask::foundation
