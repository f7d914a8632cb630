#include "execution/web/observations/normalized_decimal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::observations {
namespace {

using enum NormalizedDecimalError;

TEST(NormalizedDecimalParse, GivesTheNormalForm) {
  const struct {
    std::string input;
    std::string normal;
  } cases[] = {
      {"0", "0"},         {"-0.0", "0"},        {"-0.000", "0"}, {"000123.4500", "123.45"},
      {"-001", "-1"},     {"007.500", "7.5"},   {"-12", "-12"},  {"3.14159", "3.14159"},
      {"10.0", "10"},     {"-0.050", "-0.05"},
  };
  for (const auto& c : cases) {
    const auto decimal = NormalizedDecimal::parse(c.input);
    ASSERT_TRUE(decimal.has_value()) << c.input;
    EXPECT_EQ(decimal->text(), c.normal) << c.input;
  }
}

TEST(NormalizedDecimalParse, RefusesWithItsTwoErrors) {
  const std::string digits64(64, '9');
  const struct {
    std::string input;
    NormalizedDecimalError error;
  } cases[] = {
      {"", InvalidSyntax},        {"+1", InvalidSyntax},      {"1.", InvalidSyntax},
      {".1", InvalidSyntax},      {"1.2.3", InvalidSyntax},   {"1 ", InvalidSyntax},
      {" 1", InvalidSyntax},      {"\xC2\xA0" "1", InvalidSyntax},
      {"\xD9\xA1\xD9\xA2", InvalidSyntax},  // Arabic-Indic digits
      {"-", InvalidSyntax},       {"--1", InvalidSyntax},     {"1e3", InvalidSyntax},
      {"1,000", InvalidSyntax},   {"-.5", InvalidSyntax},
      {std::string(40, '1') + "." + std::string(25, '2'), BoundsExceeded},
      {std::string(65, '0'), BoundsExceeded},
      {"-" + digits64 + "0", BoundsExceeded},
  };
  for (const auto& c : cases) {
    const auto decimal = NormalizedDecimal::parse(c.input);
    ASSERT_FALSE(decimal.has_value()) << c.input;
    EXPECT_EQ(decimal.error(), c.error) << c.input;
  }
  EXPECT_TRUE(NormalizedDecimal::parse(digits64).has_value());
  EXPECT_TRUE(NormalizedDecimal::parse(std::string(30, '1') + "." + std::string(34, '0')));
}

TEST(NormalizedDecimalParse, ErrorMessages) {
  EXPECT_EQ(message_of(InvalidSyntax), "the decimal syntax is invalid");
  EXPECT_EQ(message_of(BoundsExceeded), "the decimal exceeds the supported bound");
}

TEST(CompareNormalizedDecimals, NumericOrder) {
  const struct {
    const char* a;
    const char* b;
    std::strong_ordering order;
  } cases[] = {
      {"10", "9", std::strong_ordering::greater},   {"1.5", "2", std::strong_ordering::less},
      {"2.5", "2.5", std::strong_ordering::equal},  {"-3", "-2.9", std::strong_ordering::less},
      {"-0.1", "0", std::strong_ordering::less},    {"-100", "1", std::strong_ordering::less},
      {"0.25", "0.3", std::strong_ordering::less},  {"-0.25", "-0.3", std::strong_ordering::greater},
      {"99.99", "100", std::strong_ordering::less},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_normalized_decimals(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(*NormalizedDecimal::parse(c.a) <=> *NormalizedDecimal::parse(c.b), c.order);
  }
}

TEST(NormalizedDecimalJson, ReadsThroughTheParserAndWritesTheNormalForm) {
  const auto read = foundation::read_json_value<NormalizedDecimal>(foundation::Json("007.50"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(foundation::write_json_value(*read), foundation::Json("7.5"));

  const auto number = foundation::read_json_value<NormalizedDecimal>(foundation::Json(7.5));
  EXPECT_FALSE(number.has_value());
  const auto refused = foundation::read_json_value<NormalizedDecimal>(foundation::Json("1e3"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "the decimal syntax is invalid");
  const auto too_long =
      foundation::read_json_value<NormalizedDecimal>(foundation::Json(std::string(65, '1')));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().message, "the decimal exceeds the supported bound");
}

}  // namespace
}  // namespace vask::execution::web::observations
