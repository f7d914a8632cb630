#include "execution/web/observations/normalized_decimal.hpp"

#include <algorithm>

#include "foundation/record_errors.hpp"
#include "foundation/record_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::observations {
namespace {

constexpr std::size_t kMaxDigits = 64;

bool all_ascii_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits of a non-negative decimal text: the integer part and the fraction.
struct DecimalDigits {
  std::string_view integer;
  std::string_view fraction;
};

DecimalDigits digits_of(std::string_view magnitude) {
  const auto point = magnitude.find('.');
  std::string_view integer = magnitude.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : magnitude.substr(point + 1);
  while (integer.size() > 1 && integer.front() == '0') integer.remove_prefix(1);
  return {integer, fraction};
}

std::strong_ordering compare_magnitudes(std::string_view a, std::string_view b) {
  const auto x = digits_of(a);
  const auto y = digits_of(b);
  if (x.integer.size() != y.integer.size()) return x.integer.size() <=> y.integer.size();
  if (const auto order = x.integer.compare(y.integer); order != 0) return order <=> 0;
  const std::size_t length = std::max(x.fraction.size(), y.fraction.size());
  for (std::size_t i = 0; i < length; ++i) {
    const char p = i < x.fraction.size() ? x.fraction[i] : '0';
    const char q = i < y.fraction.size() ? y.fraction[i] : '0';
    if (p != q) return p <=> q;
  }
  return std::strong_ordering::equal;
}

}  // namespace

std::string_view message_of(NormalizedDecimalError error) {
  switch (error) {
    case NormalizedDecimalError::InvalidSyntax: return "the decimal syntax is invalid";
    case NormalizedDecimalError::BoundsExceeded: return "the decimal exceeds the supported bound";
  }
  return "the decimal syntax is invalid";
}

std::expected<NormalizedDecimal, NormalizedDecimalError> NormalizedDecimal::parse(
    std::string_view text) {
  using enum NormalizedDecimalError;
  if (text.empty() || foundation::trim_white_space(text).size() != text.size()) {
    return std::unexpected(InvalidSyntax);
  }
  if (text.starts_with('+')) return std::unexpected(InvalidSyntax);
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);

  const auto point = text.find('.');
  std::string_view integer = text.substr(0, point);
  std::string_view fraction;
  if (point != std::string_view::npos) {
    fraction = text.substr(point + 1);
    if (fraction.empty() || !all_ascii_digits(fraction)) return std::unexpected(InvalidSyntax);
  }
  if (integer.empty() || !all_ascii_digits(integer)) return std::unexpected(InvalidSyntax);
  if (integer.size() + fraction.size() > kMaxDigits) return std::unexpected(BoundsExceeded);

  while (integer.size() > 1 && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);

  NormalizedDecimal decimal;
  decimal.text_.clear();
  if (negative && (integer != "0" || !fraction.empty())) decimal.text_ = "-";
  decimal.text_ += integer;
  if (!fraction.empty()) {
    decimal.text_ += '.';
    decimal.text_ += fraction;
  }
  return decimal;
}

std::strong_ordering operator<=>(const NormalizedDecimal& a, const NormalizedDecimal& b) {
  return compare_normalized_decimals(a.text(), b.text());
}

std::strong_ordering compare_normalized_decimals(std::string_view a, std::string_view b) {
  const bool a_negative = a.starts_with('-');
  const bool b_negative = b.starts_with('-');
  if (a_negative != b_negative) {
    return a_negative ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (a_negative) return compare_magnitudes(b.substr(1), a.substr(1));
  return compare_magnitudes(a, b);
}

}  // namespace vask::execution::web::observations

namespace vask::foundation::record_detail {

template <>
Status read_into(const Json& json, execution::web::observations::NormalizedDecimal& out) {
  using execution::web::observations::NormalizedDecimal;
  const Result<std::string> text = record_scalars::read_string(json);
  if (!text) return std::unexpected(text.error());
  auto decimal = NormalizedDecimal::parse(*text);
  if (!decimal) {
    return fail(std::string(kJsonRecordInvalid),
                std::string(execution::web::observations::message_of(decimal.error())));
  }
  out = std::move(*decimal);
  return {};
}

}  // namespace vask::foundation::record_detail
