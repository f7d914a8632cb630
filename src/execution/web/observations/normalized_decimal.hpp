// An exact decimal number held as text in one canonical written form: an optional "-" (never on
// zero), an integer part without leading zeros, and a fraction without trailing zeros (left out
// with its point when empty). Equal values have equal texts. At most 64 digits are held. Its JSON
// form is a string holding that text; reading one runs NormalizedDecimal::parse.
#pragma once

#include <compare>
#include <expected>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::observations {

enum class NormalizedDecimalError { InvalidSyntax, BoundsExceeded };

// "the decimal syntax is invalid" or "the decimal exceeds the supported bound".
std::string_view message_of(NormalizedDecimalError error);

class NormalizedDecimal {
 public:
  // Zero.
  NormalizedDecimal() = default;

  // Reads a decimal: an optional "-", ASCII digits, optionally "." and more ASCII digits; no
  // white space, "+", exponent or separators. Errors: InvalidSyntax; BoundsExceeded when more
  // than 64 digits are written (zeros included).
  static std::expected<NormalizedDecimal, NormalizedDecimalError> parse(std::string_view text);

  const std::string& text() const { return text_; }
  bool is_negative() const { return text_.starts_with('-'); }
  bool is_zero() const { return text_ == "0"; }

  friend bool operator==(const NormalizedDecimal&, const NormalizedDecimal&) = default;
  // Numeric order.
  friend std::strong_ordering operator<=>(const NormalizedDecimal& a, const NormalizedDecimal& b);

 private:
  std::string text_ = "0";
};

// Two decimal texts in normal form compared by value: a leading "-" marks a negative number;
// integer parts by length then digit by digit, fractions digit by digit with a missing digit read
// as 0.
std::strong_ordering compare_normalized_decimals(std::string_view a, std::string_view b);

}  // namespace vask::execution::web::observations

namespace vask::foundation::record_detail {

// A JSON string read through NormalizedDecimal::parse; a refusal fails with its message.
template <>
Status read_into(const Json& json, execution::web::observations::NormalizedDecimal& out);

template <>
inline Json write_from(const execution::web::observations::NormalizedDecimal& value) {
  return Json(value.text());
}

}  // namespace vask::foundation::record_detail
