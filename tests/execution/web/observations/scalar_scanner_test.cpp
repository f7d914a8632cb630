#include "execution/web/observations/scalar_scanner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vask::execution::web::observations {
namespace {

using enum ResearchScalarSyntax;

TEST(ParseDecimalToken, ReadsTheLongestToken) {
  const struct {
    std::string text;
    bool allow_sign;
    std::optional<std::size_t> end;
    const char* value;
  } cases[] = {
      {"1,234,567.25", true, 12, "1234567.25"},
      {"12,34", true, 2, "12"},
      {"1234,567", true, 4, "1234"},
      {"1,2345", true, 1, "1"},
      {"5.", true, 1, "5"},
      {"-0.50", true, 5, "-0.5"},
      {"-3", false, std::nullopt, nullptr},
      {"x1", true, std::nullopt, nullptr},
      {"1,234", true, 5, "1234"},
      {"1,23a", true, 1, "1"},
      {std::string(64, '9'), true, 64, nullptr},
      {std::string(65, '9'), true, std::nullopt, nullptr},
      {std::string(40, '1') + "." + std::string(25, '2'), true, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto token = parse_decimal_token(c.text, 0, c.allow_sign);
    ASSERT_EQ(token.has_value(), c.end.has_value()) << c.text;
    if (!token) continue;
    EXPECT_EQ(token->end, *c.end) << c.text;
    if (c.value != nullptr) {
      EXPECT_EQ(token->value.text(), c.value) << c.text;
    }
  }
}

TEST(ParseDecimalToken, AThousandsChainBeyond64DigitsIsNoToken) {
  std::string chain = "1";
  for (int i = 0; i < 21; ++i) chain += ",234";  // 64 digits
  EXPECT_TRUE(parse_decimal_token(chain, 0, true).has_value());
  EXPECT_FALSE(parse_decimal_token(chain + ",234", 0, true).has_value());
}

struct ScalarCase {
  std::string text;
  std::size_t at;
  std::optional<ResearchScalarSyntax> syntax;  // nothing: no scalar
  const char* value = nullptr;
  const char* scale = nullptr;
  const char* unit = nullptr;
  std::size_t end = 0;
};

TEST(ParseScalarAt, RecognisesEachForm) {
  const ScalarCase cases[] = {
      {"1,234.50", 0, decimal, "1234.5", nullptr, nullptr, 8},
      {"3/4", 0, fraction, "3", "4", nullptr, 3},
      {"3 / 4", 0, fraction, "3", "4", nullptr, 5},
      {"3/0", 0, std::nullopt},
      {"3/x", 0, std::nullopt},
      {"4.5 out of 5", 0, out_of_scale, "4.5", "5", nullptr, 12},
      {"4.6 OUT OF 5 stars", 0, out_of_scale, "4.6", "5", nullptr, 12},
      {"4.6 out of  5", 0, std::nullopt},
      {"4 out of 0", 0, std::nullopt},
      {"12%", 0, percentage, "12", "100", "%", 3},
      {"12 %", 0, percentage, "12", "100", "%", 4},
      {"\xE2\x82\xAC 9.99", 0, currency, "9.99", nullptr, "\xE2\x82\xAC", 8},
      {"250 USD", 0, currency, "250", nullptr, "USD", 7},
      {"Price: $1,299.00.", 7, currency, "1299", nullptr, "$", 16},
      {"$-5", 0, currency, "-5", nullptr, "$", 3},
      {"\xC2\xA3" "5", 0, currency, "5", nullptr, "\xC2\xA3", 3},
      {"USD 100", 0, currency, "100", nullptr, "USD", 7},
      {"USD100", 0, std::nullopt},
      {"$     5", 0, std::nullopt},
      {"20kg", 0, unit, "20", nullptr, "kg", 4},
      {"20KG", 0, unit, "20", nullptr, "kg", 4},
      {"5kWh", 0, unit, "5", nullptr, "kwh", 4},
      {"20 kg", 0, decimal, "20", nullptr, nullptr, 2},
      {"20 kilograms", 0, decimal, "20", nullptr, nullptr, 2},
      {"20kilograms", 0, decimal, "20", nullptr, nullptr, 2},
      {"(345)", 0, count, "345", nullptr, nullptr, 5},
      {"(2,345)", 0, std::nullopt},
      {"(12", 0, std::nullopt},
      {"5     apples", 0, std::nullopt},
      {"-0.0", 0, decimal, "0", nullptr, nullptr, 4},
      {"\xE2\x82\xAC" "5", 1, std::nullopt},  // inside a character
      {"5", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto scalar = parse_scalar_at(c.text, c.at);
    ASSERT_EQ(scalar.has_value(), c.syntax.has_value()) << c.text;
    if (!scalar) continue;
    EXPECT_EQ(scalar->syntax, *c.syntax) << c.text;
    EXPECT_EQ(scalar->value.text(), c.value) << c.text;
    EXPECT_EQ(scalar->scale ? scalar->scale->text() : std::string(),
              std::string(c.scale ? c.scale : "")) << c.text;
    EXPECT_EQ(scalar->unit.value_or(""), c.unit ? c.unit : "") << c.text;
    EXPECT_EQ(scalar->start, c.at) << c.text;
    EXPECT_EQ(scalar->end, c.end) << c.text;
  }
}

TEST(ScalarBoundaries, BeforeAndAfter) {
  const struct {
    std::string text;
    std::size_t at;
    bool before;
    bool after;
  } cases[] = {
      {"5", 0, true, false},              {"5", 1, false, true},
      {"a1.2", 1, false, false},          {"item_5", 5, false, false},
      {"2024-05-01", 5, false, false},    {"2024-05-01", 4, false, false},
      {"3/4", 2, false, false},           {"10:30", 3, false, false},
      {"x -5", 2, true, false},            {"\xE2\x82\xAC" "5", 3, true, false},
      {"\xE2\x82\xAC" "5", 0, true, true}, {"5. ", 1, false, true},
      {"5.1", 1, false, false},           {"(5)", 1, true, false},
      {"(5)", 2, false, true},
      {"$5", 1, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_scalar_boundary_before(c.text, c.at), c.before) << c.text << " @" << c.at;
    EXPECT_EQ(is_scalar_boundary_after(c.text, c.at), c.after) << c.text << " @" << c.at;
  }
}

}  // namespace
}  // namespace vask::execution::web::observations
