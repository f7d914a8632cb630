#include "foundation/record_tagged.hpp"

#include <array>

#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

enum class Shape { circle, square };

constexpr auto enum_texts(Shape) {
  using enum Shape;
  return std::to_array<EnumText<Shape>>({{circle, "circle"}, {square, "square"}});
}

TEST(RecordTaggedTest, TakesTheTagAnywhereAndHandsOnTheRest) {
  const auto later = read_tagged_record<Shape>(Json::parse(R"({"side":5,"kind":"square"})"));
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_EQ(later->kind, Shape::square);
  EXPECT_EQ(later->variant, Json::parse(R"({"side":5})"));

  const auto array = read_tagged_record<Shape>(Json::parse(R"(["circle",2])"));
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->kind, Shape::circle);
  EXPECT_EQ(array->variant, Json::parse("[2]"));

  EXPECT_EQ(with_tag_first("square", Json::parse(R"({"side":5})")).dump(),
            R"({"kind":"square","side":5})");
}

TEST(RecordTaggedTest, RefusesAMissingOrForeignTag) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"kind":"Circle"})", "unknown variant `Circle`, expected `circle` or `square`"},
      {R"({"kind":1})", "invalid type: integer `1`, expected a string"},
      {R"({"side":1})", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {"3", "invalid type: integer `3`, expected a tagged record"},
  };
  for (const Case& c : cases) {
    const auto read = read_tagged_record<Shape>(Json::parse(c.input));
    ASSERT_FALSE(read) << c.input;
    EXPECT_EQ(read.error().message, c.message) << c.input;
  }
}

}  // namespace
}  // namespace vask::foundation
