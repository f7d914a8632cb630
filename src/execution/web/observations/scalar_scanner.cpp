#include "execution/web/observations/scalar_scanner.hpp"

#include <array>

namespace vask::execution::web::observations {
namespace {

// A longer number cannot parse, so reading stops there: the scan stays linear on digit runs.
constexpr std::size_t kMaxDigits = 64;
constexpr std::size_t kMaxSpaces = 4;
constexpr std::size_t kMaxUnitLetters = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }

bool digit_at(std::string_view text, std::size_t at) {
  return at < text.size() && is_digit(text[at]);
}

// The end of the run of digits from `at`, reading at most `limit` + 1 of them.
std::size_t digit_run_end(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t end = at;
  while (end < text.size() && end - at <= limit && is_digit(text[end])) ++end;
  return end;
}

// The position after the run of spaces from `at`, or nothing when more than four follow.
std::optional<std::size_t> skip_spaces(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] == ' ') {
    if (end - at == kMaxSpaces) return std::nullopt;
    ++end;
  }
  return end;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A positive number (no sign) at `at`: a denominator or a scale.
std::optional<DecimalToken> positive_number_at(std::string_view text, std::size_t at) {
  auto number = parse_decimal_token(text, at, false);
  if (!number || number->value.is_zero()) return std::nullopt;
  return number;
}

// The currency marker at `at`: one of the symbols, or three upper-case letters.
std::optional<std::string_view> currency_marker_at(std::string_view text, std::size_t at) {
  static constexpr std::array<std::string_view, 4> symbols = {"$", "\xE2\x82\xAC", "\xC2\xA3",
                                                              "\xC2\xA5"};
  const std::string_view rest = text.substr(at);
  for (const std::string_view symbol : symbols) {
    if (rest.starts_with(symbol)) return symbol;
  }
  if (rest.size() >= 3 && is_upper(rest[0]) && is_upper(rest[1]) && is_upper(rest[2])) {
    return rest.substr(0, 3);
  }
  return std::nullopt;
}

std::optional<ParsedScalar> currency_before_number(std::string_view text, std::size_t position) {
  const auto marker = currency_marker_at(text, position);
  if (!marker) return std::nullopt;
  const std::size_t after_marker = position + marker->size();
  const auto number_at = skip_spaces(text, after_marker);
  if (!number_at) return std::nullopt;
  // A code needs a space before its amount ("USD100" is a word); a symbol does not.
  const bool is_code = is_upper(marker->front());
  if (is_code && *number_at == after_marker) return std::nullopt;
  auto number = parse_decimal_token(text, *number_at, true);
  if (!number) return std::nullopt;
  return ParsedScalar{std::move(number->value), std::nullopt, std::string(*marker), position,
                      number->end, ResearchScalarSyntax::currency};
}

bool starts_with_out_of(std::string_view text, std::size_t at) {
  constexpr std::string_view words = "out of ";
  if (text.size() - at < words.size()) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    char c = text[at + i];
    if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
    if (c != words[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<DecimalToken> parse_decimal_token(std::string_view text, std::size_t start,
                                                bool allow_sign) {
  std::size_t at = start;
  if (allow_sign && at < text.size() && text[at] == '-') ++at;
  std::size_t end = digit_run_end(text, at, kMaxDigits);
  std::size_t digits = end - at;
  if (digits == 0 || digits > kMaxDigits) return std::nullopt;

  if (digits <= 3 && end < text.size()) {
    while (end < text.size() && text[end] == ',' && digit_at(text, end + 1) &&
           digit_at(text, end + 2) && digit_at(text, end + 3) && !digit_at(text, end + 4)) {
      end += 4;
      digits += 3;
      if (digits > kMaxDigits) return std::nullopt;
    }
  }
  if (end < text.size() && text[end] == '.' && digit_at(text, end + 1)) {
    const std::size_t fraction_end = digit_run_end(text, end + 1, kMaxDigits - digits);
    digits += fraction_end - (end + 1);
    if (digits > kMaxDigits) return std::nullopt;
    end = fraction_end;
  }

  std::string written;
  written.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    if (text[i] != ',') written += text[i];
  }
  auto value = NormalizedDecimal::parse(written);
  if (!value) return std::nullopt;
  return DecimalToken{end, std::move(*value)};
}

std::optional<ParsedScalar> parse_scalar_at(std::string_view text, std::size_t position) {
  if (position >= text.size() || is_continuation_byte(text[position])) return std::nullopt;

  if (text[position] == '(') {
    const std::size_t digits_end = digit_run_end(text, position + 1, kMaxDigits);
    if (digits_end == position + 1 || digits_end - (position + 1) > kMaxDigits ||
        digits_end >= text.size() || text[digits_end] != ')') {
      return std::nullopt;
    }
    auto value = NormalizedDecimal::parse(text.substr(position + 1, digits_end - position - 1));
    return ParsedScalar{std::move(*value), std::nullopt, std::nullopt, position, digits_end + 1,
                        ResearchScalarSyntax::count};
  }

  if (auto currency = currency_before_number(text, position)) return currency;

  auto number = parse_decimal_token(text, position, true);
  if (!number) return std::nullopt;
  ParsedScalar scalar{std::move(number->value), std::nullopt, std::nullopt, position,
                      number->end, ResearchScalarSyntax::decimal};
  const std::size_t e = number->end;
  const auto after_spaces = skip_spaces(text, e);
  if (!after_spaces) return std::nullopt;
  const std::size_t c = *after_spaces;

  if (c < text.size() && text[c] == '/') {
    const auto denominator_at = skip_spaces(text, c + 1);
    if (!denominator_at) return std::nullopt;
    auto denominator = positive_number_at(text, *denominator_at);
    if (!denominator) return std::nullopt;
    scalar.scale = std::move(denominator->value);
    scalar.end = denominator->end;
    scalar.syntax = ResearchScalarSyntax::fraction;
    return scalar;
  }
  if (starts_with_out_of(text, c)) {
    auto scale = positive_number_at(text, c + 7);
    if (!scale) return std::nullopt;
    scalar.scale = std::move(scale->value);
    scalar.end = scale->end;
    scalar.syntax = ResearchScalarSyntax::out_of_scale;
    return scalar;
  }
  if (c < text.size() && text[c] == '%') {
    scalar.scale = *NormalizedDecimal::parse("100");
    scalar.unit = std::string(1, '%');
    scalar.end = c + 1;
    scalar.syntax = ResearchScalarSyntax::percentage;
    return scalar;
  }

  std::size_t word_end = c;
  while (word_end < text.size() && word_end - c < kMaxUnitLetters && is_letter(text[word_end])) {
    ++word_end;
  }
  const std::string_view word = text.substr(c, word_end - c);
  const bool ninth_letter = word_end < text.size() && is_letter(text[word_end]);
  if (!word.empty() && !ninth_letter) {
    if (word.size() == 3 && is_upper(word[0]) && is_upper(word[1]) && is_upper(word[2])) {
      scalar.unit = std::string(word);
      scalar.end = word_end;
      scalar.syntax = ResearchScalarSyntax::currency;
      return scalar;
    }
    if (c == e) {
      std::string unit(word);
      for (char& letter : unit) {
        if (is_upper(letter)) letter = static_cast<char>(letter - 'A' + 'a');
      }
      scalar.unit = std::move(unit);
      scalar.end = word_end;
      scalar.syntax = ResearchScalarSyntax::unit;
      return scalar;
    }
  }
  return scalar;
}

bool is_scalar_boundary_before(std::string_view text, std::size_t position) {
  if (position == 0) return true;
  // A non-ASCII character ends in a byte above 0x7F, which matches none of the ASCII tests.
  const char x = text[position - 1];
  if (is_letter(x) || is_digit(x) || x == '_' || x == ',' || x == '.') return false;
  if (x == '-' || x == '/' || x == ':') return !(position >= 2 && is_digit(text[position - 2]));
  return true;
}

bool is_scalar_boundary_after(std::string_view text, std::size_t position) {
  if (position >= text.size()) return true;
  const char y = text[position];
  if (is_letter(y) || is_digit(y) || y == '_') return false;
  if (y == ',' || y == '.' || y == '-' || y == '/' || y == ':') {
    return !digit_at(text, position + 1);
  }
  return true;
}

}  // namespace vask::execution::web::observations
