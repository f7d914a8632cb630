// The scalar scanner: recognises one number with its context (a fraction, a score "out of" a
// scale, a percentage, a currency amount, a unit, a parenthesised count) at a byte position of an
// evidence text, and says whether a scalar there stands free of its neighbours. Bytes and ASCII
// only: no locale, no floating point, "space" is U+0020 alone. Keeps no state between calls, so
// it gives the same answer byte for byte on every run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "execution/web/observations/normalized_decimal.hpp"
#include "execution/web/observations/research_scalar_atom.hpp"

namespace vask::execution::web::observations {

struct ParsedScalar {
  NormalizedDecimal value;
  std::optional<NormalizedDecimal> scale;  // denominator, "out of" scale, or 100 for a percentage
  std::optional<std::string> unit;         // currency marker, "%", or lower-cased unit word
  std::size_t start = 0;                   // first byte (currency marker, "(", sign or digit)
  std::size_t end = 0;                     // one past the last byte
  ResearchScalarSyntax syntax = ResearchScalarSyntax::decimal;

  friend bool operator==(const ParsedScalar&, const ParsedScalar&) = default;
};

struct DecimalToken {
  std::size_t end = 0;
  NormalizedDecimal value;

  friend bool operator==(const DecimalToken&, const DecimalToken&) = default;
};

// The longest number token at `start`: an optional "-" (when allowed), digits, "," thousands
// groups of three after a first run of one to three digits, and a "." fraction. Nothing when no
// digit follows or it holds more than 64 digits. Requires: `start` is on a character boundary.
std::optional<DecimalToken> parse_decimal_token(std::string_view text, std::size_t start,
                                                bool allow_sign);

// The scalar that begins exactly at `position`, or nothing (also off a character boundary or past
// the end). Does not apply the boundary tests; the caller checks both ends.
std::optional<ParsedScalar> parse_scalar_at(std::string_view text, std::size_t position);

// Whether a scalar may begin (end) at `position` without being glued to the characters before
// (after) it: not after a letter, digit, "_", "," or "."; not after "-", "/" or ":" that follows
// a digit; and likewise at the end. Requires: `position` is on a character boundary.
bool is_scalar_boundary_before(std::string_view text, std::size_t position);
bool is_scalar_boundary_after(std::string_view text, std::size_t position);

}  // namespace vask::execution::web::observations
