#include "execution/apple/calendar_text_rules.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::execution::apple {
namespace {

constexpr std::size_t kMaxLocalIsoBytes = 32;
constexpr std::size_t kMaxContextBytes = 512;
constexpr std::size_t kLocalIsoBytes = 19;

bool bounded_and_clean(std::string_view text, std::size_t max_bytes) {
  return text.size() <= max_bytes && !foundation::trim_white_space(text).empty() &&
         !foundation::has_control_character(text);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned number_at(std::string_view text, std::size_t at, std::size_t width) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

unsigned days_in_month(unsigned year, unsigned month) {
  switch (month) {
    case 2:
      return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

}  // namespace

CalendarResult<std::string> required_text(std::string_view field, std::string_view text,
                                          std::size_t max_bytes) {
  if (!bounded_and_clean(text, max_bytes)) return std::unexpected(invalid_field(field));
  return std::string(foundation::trim_white_space(text));
}

CalendarResult<std::optional<std::string>> optional_text(std::string_view field,
                                                         const std::optional<std::string>& text,
                                                         std::size_t max_bytes) {
  if (!text) return std::optional<std::string>();
  auto checked = required_text(field, *text, max_bytes);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::optional<std::string>(std::move(*checked));
}

bool is_effect_context_text(std::string_view text) {
  return bounded_and_clean(text, kMaxContextBytes);
}

std::optional<LocalIsoParts> parse_local_iso_parts(std::string_view text) {
  if (text.size() != kLocalIsoBytes) return std::nullopt;
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (!is_digit(text[at])) return std::nullopt;
  }
  const unsigned year = number_at(text, 0, 4);
  const unsigned month = number_at(text, 5, 2);
  const unsigned day = number_at(text, 8, 2);
  const unsigned hour = number_at(text, 11, 2);
  const unsigned minute = number_at(text, 14, 2);
  const unsigned second = number_at(text, 17, 2);
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return LocalIsoParts{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
                       static_cast<std::uint8_t>(day),  static_cast<std::uint8_t>(hour),
                       static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second)};
}

CalendarResult<std::string> validate_local_iso(std::string_view field, std::string_view text) {
  if (!bounded_and_clean(text, kMaxLocalIsoBytes)) return std::unexpected(invalid_field(field));
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (trimmed.size() != kLocalIsoBytes || trimmed[4] != '-' || trimmed[7] != '-' ||
      trimmed[10] != 'T' || trimmed[13] != ':' || trimmed[16] != ':' ||
      !parse_local_iso_parts(trimmed)) {
    return std::unexpected(invalid_field(field));
  }
  return std::string(trimmed);
}

}  // namespace vask::execution::apple
