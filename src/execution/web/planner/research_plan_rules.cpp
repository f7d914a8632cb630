#include "execution/web/planner/research_plan_rules.hpp"

#include <algorithm>
#include <charconv>

#include "foundation/unicode_text.hpp"

namespace vask::execution::web::planner {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_lower_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

}  // namespace

bool is_identifier(std::string_view text) {
  if (text.empty() || text.size() > 96) return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '.' || c == ':' || c == '-';
  });
}

bool is_trusted_fact_reference(std::string_view text) {
  constexpr std::string_view prefix = "fact_";
  return text.size() == prefix.size() + 64 && text.starts_with(prefix) &&
         std::ranges::all_of(text.substr(prefix.size()), is_lower_hex);
}

std::expected<void, ResearchPlanError> validate_text(std::string_view text, std::size_t max_bytes) {
  if (foundation::trim_white_space(text).empty() || text.size() > max_bytes ||
      foundation::has_control_character(text)) {
    return std::unexpected(ResearchPlanError::InvalidQuery);
  }
  return {};
}

std::expected<void, ResearchPlanError> validate_optional_text(
    const std::optional<std::string>& text, std::size_t max_bytes) {
  if (text && !validate_text(*text, max_bytes)) {
    return std::unexpected(ResearchPlanError::InvalidProposition);
  }
  return {};
}

bool is_canonical(std::span<const std::string> texts) {
  return std::ranges::adjacent_find(texts, std::ranges::greater_equal{}) == texts.end();
}

std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text) {
  text = foundation::trim_white_space(text);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;

  std::string_view year_text = text.substr(0, 4);
  bool negative = false;
  if (year_text.front() == '+' || year_text.front() == '-') {
    negative = year_text.front() == '-';
    year_text.remove_prefix(1);
  }
  if (!std::ranges::all_of(year_text, is_digit)) return std::nullopt;
  int year = 0;
  std::from_chars(year_text.data(), year_text.data() + year_text.size(), year);
  if (negative) year = -year;

  const auto two_digits = [&](std::size_t at) -> std::optional<unsigned> {
    if (!is_digit(text[at]) || !is_digit(text[at + 1])) return std::nullopt;
    return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0'));
  };
  const auto month = two_digits(5);
  const auto day = two_digits(8);
  if (!month || !day) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{*month},
                                         std::chrono::day{*day}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string normalized_query_text(std::string_view query) {
  std::string joined;
  for (const std::string_view piece : foundation::split_at_white_space(query)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return foundation::to_lower_full(joined);
}

}  // namespace vask::execution::web::planner
