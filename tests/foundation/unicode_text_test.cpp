#include "foundation/unicode_text.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vask::foundation {
namespace {

using namespace std::literals;

// The bytes of `text` as hex, for failure messages: "61 E2 82 AC".
std::string hex(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<unsigned char>(ch)));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return "[" + out + "]";
}

// Whether `part` lies inside `whole` (a view into it, not a copy).
bool is_view_into(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// --- trim_white_space -------------------------------------------------------------------------

struct TrimCase {
  std::string_view input;
  std::string_view expected;
};

constexpr TrimCase kTrimCases[] = {
    {""sv, ""sv},
    {"abc"sv, "abc"sv},
    {"  abc  "sv, "abc"sv},
    {" a b  c "sv, "a b  c"sv},  // inner white space stays
    {"\t\n\v\f\r abc\r\n"sv, "abc"sv},
    {" \t \r\n"sv, ""sv},
    {"\xC2\x85" "x" "\xC2\x85"sv, "x"sv},            // U+0085 next line
    {"\xC2\xA0" "x" "\xC2\xA0"sv, "x"sv},            // U+00A0 no-break space
    {"\xE1\x9A\x80" "x" "\xE1\x9A\x80"sv, "x"sv},    // U+1680 ogham space mark
    {"\xE2\x80\x80" "x" "\xE2\x80\x80"sv, "x"sv},    // U+2000 en quad
    {"\xE2\x80\x85" "x" "\xE2\x80\x85"sv, "x"sv},    // U+2005 four-per-em space
    {"\xE2\x80\x8A" "x" "\xE2\x80\x8A"sv, "x"sv},    // U+200A hair space
    {"\xE2\x80\xA8" "x" "\xE2\x80\xA8"sv, "x"sv},    // U+2028 line separator
    {"\xE2\x80\xA9" "x" "\xE2\x80\xA9"sv, "x"sv},    // U+2029 paragraph separator
    {"\xE2\x80\xAF" "x" "\xE2\x80\xAF"sv, "x"sv},    // U+202F narrow no-break space
    {"\xE2\x81\x9F" "x" "\xE2\x81\x9F"sv, "x"sv},    // U+205F medium mathematical space
    {"\xE3\x80\x80" "x" "\xE3\x80\x80"sv, "x"sv},    // U+3000 ideographic space
    {"\xE3\x80\x80 \t\xC2\xA0\xE2\x80\xA8"sv, ""sv},  // only white space
    // Not White_Space: kept.
    {"\xE2\x80\x8B" "x" "\xE2\x80\x8B"sv, "\xE2\x80\x8B" "x" "\xE2\x80\x8B"sv},  // U+200B
    {"\xEF\xBB\xBF" "x" "\xEF\xBB\xBF"sv, "\xEF\xBB\xBF" "x" "\xEF\xBB\xBF"sv},  // U+FEFF
    {"\xE1\xA0\x8E" "x"sv, "\xE1\xA0\x8E" "x"sv},  // U+180E, White_Space before Unicode 6.3
    {"\x1F" "x" "\x1C"sv, "\x1F" "x" "\x1C"sv},      // information separators
    {"\0 x \0"sv, "\0 x \0"sv},
    {" \0 "sv, "\0"sv},
    // Invalid UTF-8: trimming stops at the first invalid byte from either end.
    {"\x80 abc"sv, "\x80 abc"sv},
    {" \xFF abc \xFF "sv, "\xFF abc \xFF"sv},
    {"abc \xE2\x80"sv, "abc \xE2\x80"sv},          // truncated U+2000 is not white space
    {" \xC0\xA0 "sv, "\xC0\xA0"sv},                // overlong U+0020
    {"\xED\xA0\x80 "sv, "\xED\xA0\x80"sv},         // encoded surrogate
    {"\xF0\xE3\x80\x80"sv, "\xF0"sv},              // lone lead byte, then U+3000
    {"\xE3\x80\x80\x80"sv, "\x80"sv},              // U+3000, then a stray continuation byte
    {" \x80\xE3\x80\x80\x80 "sv, "\x80\xE3\x80\x80\x80"sv},
};

TEST(TrimWhiteSpace, Table) {
  for (const auto& c : kTrimCases) {
    SCOPED_TRACE(hex(c.input));
    const std::string_view got = trim_white_space(c.input);
    EXPECT_EQ(hex(got), hex(c.expected));
    EXPECT_TRUE(is_view_into(got, c.input));
  }
}

// --- count_scalar_values ----------------------------------------------------------------------

struct CountCase {
  std::string_view input;
  std::size_t expected;
};

constexpr CountCase kCountCases[] = {
    {""sv, 0},
    {"abc"sv, 3},
    {"\0"sv, 1},
    {"\xC3\x9F"sv, 1},                                 // ß
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"sv, 3},    // 日本語
    {"\xF0\x9F\x98\x80"sv, 1},                         // U+1F600
    {"e\xCC\x81"sv, 2},                                // e + combining acute: two scalar values
    {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"sv, 2},         // thumbs up + skin tone modifier
    {"\xF4\x8F\xBF\xBF"sv, 1},                         // U+10FFFF
    // Invalid UTF-8: each byte outside a valid sequence counts as one.
    {"\x80"sv, 1},
    {"\xE2\x82"sv, 2},                                 // truncated €
    {"\xE2\x82\xAC"sv, 1},                             // €
    {"\xC0\xAF"sv, 2},                                 // overlong '/'
    {"\xED\xA0\x80"sv, 3},                             // encoded surrogate
    {"\xF4\x90\x80\x80"sv, 4},                         // U+110000
    {"a\xFF" "b"sv, 3},
    {"\xF0\x9F\x98"sv, 3},
    {"\xF0\x9F\x98\x80\x80"sv, 2},                     // U+1F600 + stray continuation byte
    {"\xC2\xE2\x82\xAC"sv, 2},                         // lone lead byte, then €
};

TEST(CountScalarValues, Table) {
  for (const auto& c : kCountCases) {
    SCOPED_TRACE(hex(c.input));
    EXPECT_EQ(count_scalar_values(c.input), c.expected);
  }
}

// --- cut_to_byte_limit ------------------------------------------------------------------------

struct CutCase {
  std::string_view input;
  std::size_t max_bytes;
  std::string_view expected;
};

constexpr CutCase kCutCases[] = {
    {""sv, 0, ""sv},
    {""sv, 5, ""sv},
    {"abc"sv, 10, "abc"sv},
    {"abc"sv, 3, "abc"sv},
    {"abc"sv, 2, "ab"sv},
    {"abc"sv, 0, ""sv},
    {"a\xE2\x82\xAC"sv, 1, "a"sv},                   // a€
    {"a\xE2\x82\xAC"sv, 2, "a"sv},
    {"a\xE2\x82\xAC"sv, 3, "a"sv},
    {"a\xE2\x82\xAC"sv, 4, "a\xE2\x82\xAC"sv},
    {"\xF0\x9F\x98\x80!"sv, 1, ""sv},
    {"\xF0\x9F\x98\x80!"sv, 3, ""sv},
    {"\xF0\x9F\x98\x80!"sv, 4, "\xF0\x9F\x98\x80"sv},
    {"\xC3\x9Fx"sv, 1, ""sv},                          // ßx
    {"\xC3\x9Fx"sv, 2, "\xC3\x9F"sv},
    {"e\xCC\x81" "e"sv, 3, "e\xCC\x81"sv},
    {"e\xCC\x81" "e"sv, 2, "e"sv},
    {"e\xCC\x81" "e"sv, 1, "e"sv},                     // a scalar boundary, not a grapheme one
    // Invalid UTF-8: cut anywhere between invalid bytes, never inside a valid sequence.
    {"\xE2\x82x"sv, 1, "\xE2"sv},
    {"\x80\x80\x80\x80\x80"sv, 3, "\x80\x80\x80"sv},
    {"\xF0\x9F\x98\x80\x80"sv, 4, "\xF0\x9F\x98\x80"sv},
    {"\xF0\x9F\x98\x80\x80"sv, 2, ""sv},
    {"\xC0\xAF"sv, 1, "\xC0"sv},
    {"\xED\xA0\x80"sv, 2, "\xED\xA0"sv},
    {"\xF4\x90\x80\x80"sv, 3, "\xF4\x90\x80"sv},
    {"\xC2\xE2\x82\xAC"sv, 1, "\xC2"sv},
    {"\xC2\xE2\x82\xAC"sv, 3, "\xC2"sv},
    {"\x80\xE2\x82\xAC"sv, 2, "\x80"sv},
};

TEST(CutToByteLimit, Table) {
  for (const auto& c : kCutCases) {
    SCOPED_TRACE(hex(c.input) + " max " + std::to_string(c.max_bytes));
    const std::string_view got = cut_to_byte_limit(c.input, c.max_bytes);
    EXPECT_EQ(hex(got), hex(c.expected));
    EXPECT_EQ(got.data(), c.input.data());
  }
}

// A cut at position p splits no valid sequence exactly when the two halves hold as many units as
// the whole (splitting a valid sequence turns its bytes into two or more invalid units). So for
// every limit the result must be the longest prefix with that property.
TEST(CutToByteLimit, LongestPrefixOnUnitBoundaryForEveryLimit) {
  constexpr std::string_view kInputs[] = {
      "a\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80z"sv,
      "\xF0\x9F\x98\x80\x80\xE2\x82\xC3\x9F\xFF\xED\xA0\x80\xC0\xAF\xF4\x8F\xBF\xBF"sv,
      "\x80\x80\x80\x80\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98"sv,
  };
  for (const std::string_view input : kInputs) {
    const std::size_t units = count_scalar_values(input);
    const auto on_boundary = [&](std::size_t p) {
      return count_scalar_values(input.substr(0, p)) + count_scalar_values(input.substr(p)) ==
             units;
    };
    for (std::size_t limit = 0; limit <= input.size() + 1; ++limit) {
      SCOPED_TRACE(hex(input) + " max " + std::to_string(limit));
      const std::string_view got = cut_to_byte_limit(input, limit);
      ASSERT_LE(got.size(), limit);
      EXPECT_TRUE(on_boundary(got.size()));
      for (std::size_t p = got.size() + 1; p <= std::min(limit, input.size()); ++p) {
        EXPECT_FALSE(on_boundary(p)) << "a longer cut fits at " << p;
      }
    }
  }
}

// --- to_upper_full ----------------------------------------------------------------------------

struct UpperCase {
  std::string_view input;
  std::string_view expected;
};

constexpr UpperCase kUpperCases[] = {
    {""sv, ""sv},
    {"abc xyz 123 !?"sv, "ABC XYZ 123 !?"sv},
    {"ABC"sv, "ABC"sv},
    {"\xC3\x9F"sv, "SS"sv},                                   // ß
    {"stra\xC3\x9F" "e"sv, "STRASSE"sv},
    {"\xEF\xAC\x81"sv, "FI"sv},                               // U+FB01 ﬁ
    {"\xEF\xAC\x83"sv, "FFI"sv},                              // U+FB03 ﬃ
    {"\xC5\x89"sv, "\xCA\xBC" "N"sv},                         // U+0149 ŉ -> ʼN
    {"\xC7\xB0"sv, "J\xCC\x8C"sv},                            // U+01F0 ǰ -> J + caron
    {"\xCE\x90"sv, "\xCE\x99\xCC\x88\xCC\x81"sv},             // U+0390 ΐ
    {"\xD6\x87"sv, "\xD4\xB5\xD5\x92"sv},                     // U+0587 և -> ԵՒ
    {"\xC7\x85"sv, "\xC7\x84"sv},                             // U+01C5 ǅ (title case) -> Ǆ
    {"i"sv, "I"sv},                                           // never İ: root, not Turkish
    {"\xC4\xB1"sv, "I"sv},                                    // U+0131 dotless ı
    {"\xCF\x82\xCF\x83"sv, "\xCE\xA3\xCE\xA3"sv},             // final and medial sigma
    {"\xCE\xAC\xCE\xBB\xCF\x86\xCE\xB1"sv,                    // άλφα: root keeps the tonos
     "\xCE\x86\xCE\x9B\xCE\xA6\xCE\x91"sv},
    {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"sv,    // привет
     "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2"sv},
    {"\xF0\x90\x90\xA8"sv, "\xF0\x90\x90\x80"sv},             // U+10428 Deseret -> U+10400
    {"\xE6\x97\xA5\xF0\x9F\x98\x80"sv, "\xE6\x97\xA5\xF0\x9F\x98\x80"sv},  // no case
    {"a\0b"sv, "A\0B"sv},
    // Invalid UTF-8 is copied through unchanged.
    {"a\xFF" "b"sv, "A\xFF" "B"sv},
    {"\xE2\x82x"sv, "\xE2\x82X"sv},
    {"\xC0\xAF" "a"sv, "\xC0\xAF" "A"sv},
    {"\xC3\x9F\x80"sv, "SS\x80"sv},
    {"\xED\xA0\x80" "z"sv, "\xED\xA0\x80" "Z"sv},
};

TEST(ToUpperFull, Table) {
  for (const auto& c : kUpperCases) {
    SCOPED_TRACE(hex(c.input));
    EXPECT_EQ(hex(to_upper_full(c.input)), hex(c.expected));
  }
}

// Puts ICU's default locale back when the test ends, however it ends.
class DefaultLocaleGuard {
 public:
  DefaultLocaleGuard() : saved_(icu::Locale::getDefault()) {}
  ~DefaultLocaleGuard() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }
  DefaultLocaleGuard(const DefaultLocaleGuard&) = delete;
  DefaultLocaleGuard& operator=(const DefaultLocaleGuard&) = delete;

 private:
  icu::Locale saved_;
};

TEST(ToUpperFull, IgnoresTheDefaultLocale) {
  const DefaultLocaleGuard guard;
  for (const char* name : {"tr_TR", "az", "lt", "el"}) {
    SCOPED_TRACE(name);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(to_upper_full("i"), "I");                               // not İ as in tr, az
    EXPECT_EQ(hex(to_upper_full("\xCE\xAC")), hex("\xCE\x86"));  // ά keeps its tonos, not el
  }
}

TEST(ToUpperFull, SameResultWhenMappedInPieces) {
  constexpr std::string_view kInput =
      "stra\xC3\x9F" "e \xEF\xAC\x81 \xF0\x90\x90\xA8\xF0\x90\x90\xA8 \xE2\x82\xFF\xC5\x89"
      "\xCE\x90 abc \xD6\x87"sv;
  const std::string whole = to_upper_full(kInput);
  for (std::size_t chunk = 0; chunk <= kInput.size() + 1; ++chunk) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(hex(detail::to_upper_full(kInput, chunk)), hex(whole));
  }
}

// --- to_lower_full ----------------------------------------------------------------------------

TEST(ToLowerFull, Table) {
  constexpr UpperCase kLowerCases[] = {
      {""sv, ""sv},
      {"ABC Xyz 123"sv, "abc xyz 123"sv},
      {"\xC4\xB0"sv, "i\xCC\x87"sv},                              // U+0130 İ -> i + dot above
      {"I"sv, "i"sv},                                                // never ı: root, not Turkish
      {"\xCE\x8C\xCE\xA3\xCE\x9F\xCE\xA3"sv,                     // ΌΣΟΣ: final sigma
       "\xCF\x8C\xCF\x83\xCE\xBF\xCF\x82"sv},
      {"\xC3\x9F"sv, "\xC3\x9F"sv},                                 // ß stays
      {"\xD0\x9F\xD0\xA0\xD0\x98"sv, "\xD0\xBF\xD1\x80\xD0\xB8"sv},  // ПРИ
      {"A\xFF" "B"sv, "a\xFF" "b"sv},                                // invalid bytes kept
  };
  for (const auto& c : kLowerCases) {
    SCOPED_TRACE(hex(c.input));
    EXPECT_EQ(hex(to_lower_full(c.input)), hex(c.expected));
  }
}

TEST(ToLowerFull, IgnoresTheDefaultLocale) {
  const DefaultLocaleGuard guard;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr_TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(to_lower_full("I"), "i");
}

// --- is_valid_utf8 ----------------------------------------------------------------------------

struct ValidCase {
  std::string_view input;
  bool expected;
};

constexpr ValidCase kValidCases[] = {
    {""sv, true},
    {"abc"sv, true},
    {"\0"sv, true},
    {"\x7F"sv, true},
    {"\xC2\x80"sv, true},           // U+0080
    {"\xDF\xBF"sv, true},           // U+07FF
    {"\xE0\xA0\x80"sv, true},       // U+0800
    {"\xED\x9F\xBF"sv, true},       // U+D7FF
    {"\xEE\x80\x80"sv, true},       // U+E000
    {"\xEF\xBB\xBF"sv, true},       // U+FEFF
    {"\xEF\xBF\xBE"sv, true},       // U+FFFE noncharacter
    {"\xEF\xBF\xBF"sv, true},       // U+FFFF noncharacter
    {"\xEF\xB7\x90"sv, true},       // U+FDD0 noncharacter
    {"\xF0\x90\x80\x80"sv, true},   // U+10000
    {"\xF4\x8F\xBF\xBF"sv, true},   // U+10FFFF
    {"a\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80"sv, true},
    // Stray, missing or extra continuation bytes.
    {"\x80"sv, false},
    {"\xBF"sv, false},
    {"\xC2"sv, false},
    {"\xC2" "a"sv, false},
    {"a\xC2"sv, false},
    {"\xE2\x82"sv, false},
    {"\xF0\x9F\x98"sv, false},
    {"\xE2\x82\xAC\x80"sv, false},
    // Overlong forms.
    {"\xC0\x80"sv, false},          // NUL
    {"\xC1\xBF"sv, false},
    {"\xE0\x80\x80"sv, false},
    {"\xE0\x9F\xBF"sv, false},
    {"\xF0\x80\x80\x80"sv, false},
    {"\xF0\x8F\xBF\xBF"sv, false},
    // Surrogates, alone or paired (CESU-8).
    {"\xED\xA0\x80"sv, false},      // U+D800
    {"\xED\xBF\xBF"sv, false},      // U+DFFF
    {"\xED\xA0\xBD\xED\xB8\x80"sv, false},
    // Above U+10FFFF and bytes that never occur.
    {"\xF4\x90\x80\x80"sv, false},  // U+110000
    {"\xF5\x80\x80\x80"sv, false},
    {"\xF7\xBF\xBF\xBF"sv, false},
    {"\xF8\x88\x80\x80\x80"sv, false},
    {"\xFC\x84\x80\x80\x80\x80"sv, false},
    {"\xFE"sv, false},
    {"\xFF"sv, false},
    // ASCII runs of eight bytes and more around multibyte and invalid units.
    {"abcdefgh\xC3\x9F"sv, true},
    {"abcdefg\xE2\x82\xAC" "abcdefgh"sv, true},
    {"abcdefghabcdefgh\xF0\x9F\x98\x80"sv, true},
    {"abcdefghij\x80" "klmnopqr"sv, false},
    {"abcdefghabcdefgh\xC2"sv, false},
    {"abcdefg\xED\xA0\x80" "abcdefgh"sv, false},
};

TEST(IsValidUtf8, Table) {
  for (const auto& c : kValidCases) {
    SCOPED_TRACE(hex(c.input));
    EXPECT_EQ(is_valid_utf8(c.input), c.expected);
  }
}

TEST(HasControlCharacter, Table) {
  struct Case {
    std::string_view input;
    bool expected;
  };
  const Case cases[] = {
      {"plain text"sv, false},     {""sv, false},
      {"a\tb"sv, true},            {"line\n"sv, true},
      {std::string_view("\0", 1), true}, {"\x1F"sv, true},
      {"\x7F"sv, true},            {"\xC2\x80"sv, true},
      {"x\xC2\x85y"sv, true},       {"\xC2\x9F"sv, true},
      {"\xC2\xA0"sv, false},       {"\xE3\x80\x80"sv, false},
      {"\xC2"sv, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.input));
    EXPECT_EQ(has_control_character(c.input), c.expected);
  }
}

TEST(SplitAtWhiteSpace, DropsEmptyPiecesAndKeepsInvalidBytes) {
  EXPECT_EQ(split_at_white_space(" a\u3000\u3000b\xC2 c\u2029"sv),
            (std::vector<std::string_view>{"a"sv, "b\xC2"sv, "c"sv}));
  EXPECT_TRUE(split_at_white_space("\t \u00a0"sv).empty());
}

TEST(UnitAtAndBefore, TakeOneCharacterOrOneInvalidByte) {
  const std::string_view text = "a\u00e9\xE2\x82z\U0001F600"sv;
  EXPECT_EQ(unit_at(text, 0), "a"sv);
  EXPECT_EQ(unit_at(text, 1), "\u00e9"sv);
  EXPECT_EQ(unit_at(text, 3), "\xE2"sv);
  EXPECT_EQ(unit_at(text, text.size()), ""sv);
  EXPECT_EQ(unit_before(text, 3), "\u00e9"sv);
  EXPECT_EQ(unit_before(text, 5), "\x82"sv);
  EXPECT_EQ(unit_before(text, text.size()), "\U0001F600"sv);
  EXPECT_EQ(unit_before(text, 0), ""sv);
}

TEST(ToUtf8Lossy, ReplacesEachMaximalIllFormedSubpartOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                          // truncated: one subpart
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_utf8_lossy(input), expected);
}

}  // namespace
}  // namespace vask::foundation
