#include "remote_connectors/schema/value_comparison.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>

#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;

// The rule as stated: every element against every element before it.
bool has_duplicate_pairwise(const Json::array_t& array) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (foundation::json_equal(array[i], array[j])) return true;
    }
  }
  return false;
}

// Values from a small alphabet, so that equal pairs are common, including the pairs that text
// comparison would get wrong: 1 and 1.0, 0.0 and -0.0, signed and unsigned integers, objects with
// their members in another order.
Json random_value(std::mt19937& random, int depth) {
  std::uniform_int_distribution<int> pick(0, depth > 0 ? 13 : 11);
  switch (pick(random)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      return std::int64_t{1};
    case 3:
      return std::uint64_t{1};
    case 4:
      return std::int64_t{-1};
    case 5:
      return 1.0;
    case 6:
      return 0.0;
    case 7:
      return -0.0;
    case 8:
      return std::numeric_limits<double>::quiet_NaN();
    case 9:
      return "a";
    case 10:
      return "b";
    case 11:
      return std::uint64_t{18446744073709551615u};
    case 12: {
      Json array = Json::array();
      for (auto n = random() % 3; n > 0; --n) array.push_back(random_value(random, depth - 1));
      return array;
    }
    default: {
      Json object = Json::object();
      const auto keys = random() % 2 == 0 ? std::array{"y", "x"} : std::array{"x", "y"};
      for (const char* key : keys) {
        if (random() % 3 != 0) object[key] = random_value(random, depth - 1);
      }
      return object;
    }
  }
}

TEST(UniqueItemsTest, AgreesWithThePairwiseRuleOnSeededRandomArrays) {
  std::mt19937 random(20240517);
  int duplicates = 0;
  for (int round = 0; round < 5000; ++round) {
    Json array = Json::array();
    for (auto n = random() % 7; n > 0; --n) array.push_back(random_value(random, 2));
    const auto& elements = array.get_ref<const Json::array_t&>();
    const bool expected = has_duplicate_pairwise(elements);
    duplicates += expected ? 1 : 0;
    ASSERT_EQ(has_duplicate_items(elements), expected) << foundation::write_compact_json(array);
  }
  // Both answers must have been exercised.
  EXPECT_GT(duplicates, 500);
  EXPECT_LT(duplicates, 4500);
}

}  // namespace
}  // namespace vask::remote_connectors::schema
