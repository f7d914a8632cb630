#include "execution/web/retrieval/source_dates.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::retrieval {
namespace {

using namespace std::chrono;

// The first instant of the year 10000, where the calendar of these dates ends.
constexpr std::uint64_t kEndOfYear9999UnixMs = 253402300800000;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two ASCII digits at `at` as a number no larger than `max`.
std::optional<unsigned> two_digits(std::string_view text, std::size_t at, unsigned max) {
  if (at + 2 > text.size() || !is_digit(text[at]) || !is_digit(text[at + 1])) return std::nullopt;
  const unsigned value = static_cast<unsigned>(text[at] - '0') * 10 + (text[at + 1] - '0');
  if (value > max) return std::nullopt;
  return value;
}

std::optional<std::string> date_text(int y, unsigned m, unsigned d) {
  const year_month_day date{year{y}, month{m}, day{d}};
  if (!date.ok() || y < 0 || y > 9999) return std::nullopt;
  return canonical_date(date);
}

std::vector<std::string_view> words(std::string_view text) {
  return foundation::split_at_white_space(text);
}

// "<month> <day>, <year>": a day of 0..255 with an optional "+", then the date must exist.
std::optional<std::string> month_day_year(std::string_view text) {
  const std::vector<std::string_view> parts = words(text);
  if (parts.size() != 3) return std::nullopt;
  const std::optional<unsigned> month_number = english_month(parts[0]);
  if (!month_number || parts[1].size() < 2 || !parts[1].ends_with(',')) return std::nullopt;
  std::string_view day_text = parts[1].substr(0, parts[1].size() - 1);
  if (day_text.starts_with('+')) day_text.remove_prefix(1);
  unsigned day_number = 0;
  const auto [end, error] =
      std::from_chars(day_text.data(), day_text.data() + day_text.size(), day_number);
  if (day_text.empty() || error != std::errc{} || end != day_text.data() + day_text.size() ||
      day_number > 255) {
    return std::nullopt;
  }
  const std::optional<int> year_number = parse_ascii_year(parts[2]);
  if (!year_number) return std::nullopt;
  return date_text(*year_number, *month_number, day_number);
}

// A signed 64-bit decimal with an optional sign.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> unit_seconds(std::string_view unit) {
  const std::pair<std::string_view, std::int64_t> units[] = {
      {"day", 86400},   {"days", 86400},  {"week", 604800},  {"weeks", 604800},
      {"hour", 3600},   {"hours", 3600},  {"minute", 60},    {"minutes", 60}};
  for (const auto& [name, seconds] : units) {
    if (equals_ignoring_ascii_case(unit, name)) return seconds;
  }
  return std::nullopt;
}

std::optional<std::string> date_at_seconds(std::int64_t unix_seconds) {
  constexpr std::int64_t kYearZeroUnixSeconds = -62167219200;  // 0000-01-01T00:00:00Z
  if (unix_seconds < kYearZeroUnixSeconds) return std::nullopt;
  const sys_seconds instant{seconds{unix_seconds}};
  const year_month_day date{floor<days>(instant)};
  const int y = static_cast<int>(date.year());
  if (y < 0 || y > 9999) return std::nullopt;
  return canonical_date(date);
}

// "today", "yesterday" and "<count> <unit> ago", counted back from the retrieval instant.
std::optional<std::string> relative_date(std::string_view text, std::uint64_t retrieved_at_unix_ms) {
  if (retrieved_at_unix_ms >= kEndOfYear9999UnixMs) return std::nullopt;
  const auto now_seconds = static_cast<std::int64_t>(retrieved_at_unix_ms / 1000);
  if (equals_ignoring_ascii_case(text, "today")) return date_at_seconds(now_seconds);
  if (equals_ignoring_ascii_case(text, "yesterday")) return date_at_seconds(now_seconds - 86400);
  const std::vector<std::string_view> parts = words(text);
  if (parts.size() != 3 || !equals_ignoring_ascii_case(parts[2], "ago")) return std::nullopt;
  const std::optional<std::int64_t> count = parse_i64(parts[0]);
  const std::optional<std::int64_t> unit = unit_seconds(parts[1]);
  if (!count || *count < 0 || !unit) return std::nullopt;
  std::int64_t back = 0;
  std::int64_t then = 0;
  if (__builtin_mul_overflow(*count, *unit, &back) ||
      __builtin_sub_overflow(now_seconds, back, &then)) {
    return std::nullopt;
  }
  return date_at_seconds(then);
}

std::optional<std::string> first_of_month(std::string_view month_word, std::string_view year_word) {
  const std::optional<unsigned> month_number = english_month(month_word);
  const std::optional<int> year_number = parse_ascii_year(year_word);
  if (!month_number || !year_number) return std::nullopt;
  return date_text(*year_number, *month_number, 1);
}

std::optional<std::string> from_timestamp(std::string_view raw, std::uint64_t retrieved_at_unix_ms) {
  const std::string_view text = foundation::trim_white_space(raw);
  if (text.empty() || foundation::has_control_character(text)) return std::nullopt;
  if (auto date = normalize_iso_date(text)) return date;
  if (auto date = month_day_year(text)) return date;
  if (auto date = relative_date(text, retrieved_at_unix_ms)) return date;
  return normalize_marked_month(text);
}

// "Quarterly report (Updated Jan 2024)".
std::optional<std::string> from_title(std::string_view raw) {
  const std::string_view title = foundation::trim_white_space(raw);
  if (!title.ends_with(')')) return std::nullopt;
  const std::string_view body = title.substr(0, title.size() - 1);
  const std::size_t open = body.rfind(" (");
  if (open == std::string_view::npos) return std::nullopt;
  if (foundation::trim_white_space(body.substr(0, open)).empty()) return std::nullopt;
  const std::vector<std::string_view> parts = words(body.substr(open + 2));
  if (parts.size() != 3) return std::nullopt;
  if (!equals_ignoring_ascii_case(parts[0], "published") &&
      !equals_ignoring_ascii_case(parts[0], "updated")) {
    return std::nullopt;
  }
  return first_of_month(parts[1], parts[2]);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// "News · Published May 2023 · Analysis".
std::optional<std::string> from_snippet(std::string_view snippet) {
  if (foundation::has_control_character(snippet)) return std::nullopt;
  std::string text = replace_all(std::string(snippet), " | ", " - ");
  text = replace_all(std::move(text), " \xC2\xB7 ", " - ");
  std::string_view rest = text;
  while (true) {
    const std::size_t cut = rest.find(" - ");
    if (auto date = normalize_marked_month(foundation::trim_white_space(rest.substr(0, cut)))) {
      return date;
    }
    if (cut == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(cut + 3);
  }
}

}  // namespace

std::optional<std::string> normalized_source_timestamp(const SearchResultSnippet& snippet,
                                                       std::uint64_t retrieved_at_unix_ms) {
  if (snippet.source_timestamp) {
    if (auto date = from_timestamp(*snippet.source_timestamp, retrieved_at_unix_ms)) return date;
  }
  if (auto date = from_title(snippet.title)) return date;
  return from_snippet(snippet.snippet);
}

std::optional<std::string> normalize_iso_date(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::optional<int> y = parse_ascii_year(text.substr(0, 4));
  const std::optional<unsigned> m = two_digits(text, 5, 12);
  const std::optional<unsigned> d = two_digits(text, 8, 99);
  if (!y || !m || !d) return std::nullopt;
  std::optional<std::string> date = date_text(*y, *m, *d);
  if (!date || text.size() == 10) return date;
  if ((text[10] != 'T' && text[10] != ' ') || text.size() < 16) return std::nullopt;
  if (!two_digits(text, 11, 23) || text[13] != ':' || !two_digits(text, 14, 59)) {
    return std::nullopt;
  }
  std::size_t zone = 16;
  if (text.size() > 16 && text[16] == ':') {
    if (!two_digits(text, 17, 60)) return std::nullopt;
    zone = 19;
    if (zone < text.size() && text[zone] == '.') {
      ++zone;
      const std::size_t digits_start = zone;
      while (zone < text.size() && is_digit(text[zone])) ++zone;
      if (zone == digits_start) return std::nullopt;
    }
  }
  const std::string_view rest = text.substr(zone);
  if (rest.empty() || rest == "Z") return date;
  if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && two_digits(rest, 1, 23) &&
      rest[3] == ':' && two_digits(rest, 4, 59)) {
    return date;
  }
  return std::nullopt;
}

std::optional<std::string> normalize_marked_month(std::string_view text) {
  const std::vector<std::string_view> parts = words(text);
  if (parts.size() == 4 && equals_ignoring_ascii_case(parts[0], "last") &&
      equals_ignoring_ascii_case(parts[1], "updated")) {
    return first_of_month(parts[2], parts[3]);
  }
  if (parts.size() == 3 && (equals_ignoring_ascii_case(parts[0], "published") ||
                            equals_ignoring_ascii_case(parts[0], "updated"))) {
    return first_of_month(parts[1], parts[2]);
  }
  return std::nullopt;
}

std::optional<unsigned> english_month(std::string_view word) {
  static constexpr std::pair<std::string_view, unsigned> kMonths[] = {
      {"jan", 1},  {"january", 1},  {"feb", 2},  {"february", 2}, {"mar", 3},
      {"march", 3}, {"apr", 4},     {"april", 4}, {"may", 5},     {"jun", 6},
      {"june", 6},  {"jul", 7},     {"july", 7},  {"aug", 8},     {"august", 8},
      {"sep", 9},   {"sept", 9},    {"september", 9}, {"oct", 10}, {"october", 10},
      {"nov", 11},  {"november", 11}, {"dec", 12}, {"december", 12}};
  for (const auto& [name, number] : kMonths) {
    if (equals_ignoring_ascii_case(word, name)) return number;
  }
  return std::nullopt;
}

std::optional<int> parse_ascii_year(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  int year_number = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    year_number = year_number * 10 + (c - '0');
  }
  return year_number;
}

std::string canonical_date(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace vask::execution::web::retrieval
