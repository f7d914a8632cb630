#include "foundation/json_semantics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/json_writer.hpp"

namespace vask::foundation {
namespace {

Json object_of(std::initializer_list<std::pair<const char*, Json>> members) {
  Json object = Json::object();
  for (const auto& [key, value] : members) object[key] = value;
  return object;
}

TEST(JsonEqualTest, Table) {
  struct Case {
    Json a;
    Json b;
    bool equal;
  };
  const Case cases[] = {
      {Json(1), Json(1.0), false},
      {Json(std::int64_t{1}), Json(std::uint64_t{1}), true},
      {Json(std::int64_t{-1}), Json(std::uint64_t{18446744073709551615u}), false},
      {Json(std::uint64_t{18446744073709551615u}), Json(std::uint64_t{18446744073709551615u}), true},
      {Json(2), Json(3), false},
      {Json(1.5), Json(1.5), true},
      {Json(0.0), Json(-0.0), true},
      {Json("a"), Json("a"), true},
      {Json("a"), Json("b"), false},
      {Json(nullptr), Json(nullptr), true},
      {Json(nullptr), Json(false), false},
      {Json(true), Json(true), true},
      {Json::array({1, 2}), Json::array({1, 2}), true},
      {Json::array({1, 2}), Json::array({2, 1}), false},
      {Json::array({1}), Json::array({1, 1}), false},
      {Json::array({1}), Json::array({1.0}), false},
      {object_of({{"a", 1}, {"b", 2}}), object_of({{"b", 2}, {"a", 1}}), true},
      {object_of({{"a", 1}, {"b", 2}}), object_of({{"a", 1}, {"c", 2}}), false},
      {object_of({{"a", 1}}), object_of({{"a", 1}, {"b", 2}}), false},
      {object_of({{"a", object_of({{"x", 1}, {"y", Json::array({2})}})}}),
       object_of({{"a", object_of({{"y", Json::array({2})}, {"x", std::uint64_t{1}}})}}), true},
      {Json::object(), Json::array(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_equal(c.a, c.b), c.equal) << write_compact_json(c.a) << " vs " << write_compact_json(c.b);
    EXPECT_EQ(json_equal(c.b, c.a), c.equal) << write_compact_json(c.b) << " vs " << write_compact_json(c.a);
  }
}

TEST(JsonEqualTest, LargeObjectsInOtherOrders) {
  Json forward = Json::object();
  Json backward = Json::object();
  for (int i = 0; i < 100; ++i) forward["k" + std::to_string(i)] = i;
  for (int i = 99; i >= 0; --i) backward["k" + std::to_string(i)] = i;
  EXPECT_TRUE(json_equal(forward, backward));
  backward["k50"] = 50.0;
  EXPECT_FALSE(json_equal(forward, backward));
}

TEST(JsonSwapRemoveTest, MovesTheLastMemberIntoThePlace) {
  Json object = object_of({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  EXPECT_TRUE(json_swap_remove(object, "b"));
  EXPECT_EQ(write_compact_json(object), "{\"a\":1,\"d\":4,\"c\":3}");
}

TEST(JsonSwapRemoveTest, RemovingTheLastMemberJustDropsIt) {
  Json object = object_of({{"a", 1}, {"b", 2}});
  EXPECT_TRUE(json_swap_remove(object, "b"));
  EXPECT_EQ(write_compact_json(object), "{\"a\":1}");
  EXPECT_TRUE(json_swap_remove(object, "a"));
  EXPECT_EQ(write_compact_json(object), "{}");
}

TEST(JsonSwapRemoveTest, AbsentKeyOrNonObjectIsLeftAlone) {
  Json object = object_of({{"a", 1}});
  EXPECT_FALSE(json_swap_remove(object, "z"));
  EXPECT_EQ(write_compact_json(object), "{\"a\":1}");
  Json array = Json::array({1});
  EXPECT_FALSE(json_swap_remove(array, "a"));
  EXPECT_EQ(write_compact_json(array), "[1]");
}

TEST(JsonSwapRemoveTest, MovedMemberKeepsItsValueAndStaysFindable) {
  Json object = object_of({{"first", "x"}, {"mid", 2}, {"last", object_of({{"deep", Json::array({1, 2})}})}});
  ASSERT_TRUE(json_swap_remove(object, "first"));
  EXPECT_EQ(write_compact_json(object), "{\"last\":{\"deep\":[1,2]},\"mid\":2}");
  EXPECT_EQ(object["last"]["deep"][1], 2);
  EXPECT_TRUE(object.contains("mid"));
}

}  // namespace
}  // namespace vask::foundation
