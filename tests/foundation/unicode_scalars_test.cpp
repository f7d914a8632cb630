#include "foundation/unicode_scalars.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::foundation {
namespace {

TEST(UnicodeScalars, UnitsCarryTheirByteSpansAndInvalidBytesStandAlone) {
  const std::vector<Utf8Unit> units = utf8_units("a\xC3\xA9\xE2\x82z");
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[1].scalar, U'\u00E9');
  EXPECT_EQ(units[1].start, 1u);
  EXPECT_EQ(units[1].end, 3u);
  // The truncated E2 82 is two units, neither of them a scalar.
  EXPECT_GT(units[2].scalar, U'\U0010FFFF');
  EXPECT_GT(units[3].scalar, U'\U0010FFFF');
  EXPECT_NE(units[2].scalar, units[3].scalar);
  EXPECT_EQ(units[4].start, 5u);
}

TEST(UnicodeScalars, CombiningClassNfcAndLowercase) {
  EXPECT_EQ(canonical_combining_class(U'a'), 0);
  EXPECT_EQ(canonical_combining_class(U'\u0301'), 230);
  EXPECT_EQ(nfc_scalars(U"e\u0301"), U"\u00E9");
  EXPECT_EQ(nfc_scalars(U"\u212B"), U"\u00C5");  // a singleton decomposition
  EXPECT_EQ(nfc_scalars(std::u32string{U'e', char32_t{0x110041}, U'\u0301'}),
            (std::u32string{U'e', char32_t{0x110041}, U'\u0301'}));
  EXPECT_EQ(lowercase_scalar(U'\u0130'), U"i\u0307");
  EXPECT_EQ(lowercase_scalar(U'\u03A3'),
            U"\u03C3");  // never the final form alone
  EXPECT_EQ(lowercase_scalar(U'\u00DF'), U"\u00DF");
  EXPECT_EQ(lowercase_scalar(U'Q'), U"q");
}

TEST(UnicodeScalars, AlphabeticOrNumeric) {
  for (const char32_t c :
       {U'a', U'Z', U'7', U'\u00E9', U'\u4E2D', U'\u0663', U'\u2167', U'\u00BD'}) {
    EXPECT_TRUE(is_alphabetic_or_numeric(c)) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U' ', U',', U'(', U'_', U'\u00A0', U'\u2014', char32_t{0x110000}}) {
    EXPECT_FALSE(is_alphabetic_or_numeric(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace vask::foundation
