#include "scheduling/cron_expression.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <chrono>
#include <string>
#include <vector>

namespace vask::scheduling::parser {
namespace {

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2100;

// The allowed values of one field, as bits indexed by the value (years less 1970).
using FieldSet = std::bitset<kLastYear - kFirstYear + 1>;

struct FieldRange {
  int low;
  int high;
  const std::array<std::string_view, 12>* names = nullptr;  // index i names low + i
  bool question_mark = false;
};

constexpr std::array<std::string_view, 12> kMonthNames = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 12> kWeekdayNames = {"sun", "mon", "tue", "wed",
                                                            "thu", "fri", "sat"};

// Full names and the other accepted spellings, beside the three-letter forms above.
struct NameAlias {
  std::string_view name;
  int value;
};
constexpr NameAlias kMonthAliases[] = {
    {"january", 1}, {"february", 2}, {"march", 3},      {"april", 4},
    {"june", 6},    {"july", 7},     {"august", 8},     {"september", 9},
    {"october", 10}, {"november", 11}, {"december", 12}};
constexpr NameAlias kWeekdayAliases[] = {{"sunday", 0},   {"monday", 1},    {"tues", 2},
                                         {"tuesday", 2},  {"wednesday", 3}, {"thurs", 4},
                                         {"thursday", 4}, {"friday", 5},    {"saturday", 6}};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<int> read_value(std::string_view text, const FieldRange& range) {
  if (text.empty()) return std::nullopt;
  if (text.front() >= '0' && text.front() <= '9') {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < range.low || value > range.high) return std::nullopt;
    return value;
  }
  if (range.names == nullptr) return std::nullopt;
  const std::string name = lowered(text);
  for (std::size_t i = 0; i < range.names->size(); ++i) {
    if (!(*range.names)[i].empty() && (*range.names)[i] == name) {
      return range.low + static_cast<int>(i);
    }
  }
  const auto aliases = range.names == &kMonthNames ? std::span<const NameAlias>(kMonthAliases)
                                                   : std::span<const NameAlias>(kWeekdayAliases);
  for (const NameAlias& alias : aliases) {
    if (alias.name == name) return alias.value;
  }
  return std::nullopt;
}

// One comma-separated item: "*", a value, "a-b", each optionally followed by "/n".
bool read_item(std::string_view item, const FieldRange& range, FieldSet& set) {
  int step = 1;
  bool stepped = false;
  if (const auto slash = item.find('/'); slash != std::string_view::npos) {
    const std::string_view step_text = item.substr(slash + 1);
    auto [end, error] = std::from_chars(step_text.data(), step_text.data() + step_text.size(),
                                        step);
    if (step_text.empty() || error != std::errc() || end != step_text.data() + step_text.size() ||
        step < 1) {
      return false;
    }
    item = item.substr(0, slash);
    stepped = true;
  }
  int low = range.low;
  int high = range.high;
  if (item == "*" || (range.question_mark && item == "?")) {
    // every value
  } else if (const auto dash = item.find('-'); dash != std::string_view::npos) {
    auto first = read_value(item.substr(0, dash), range);
    auto last = read_value(item.substr(dash + 1), range);
    if (!first || !last || *first > *last) return false;
    low = *first;
    high = *last;
  } else {
    auto value = read_value(item, range);
    if (!value) return false;
    low = *value;
    high = stepped ? range.high : *value;
  }
  for (int value = low; value <= high; value += step) set.set(value - range.low);
  return true;
}

std::optional<FieldSet> read_field(std::string_view text, const FieldRange& range) {
  FieldSet set;
  while (true) {
    const auto comma = text.find(',');
    if (!read_item(text.substr(0, comma), range, set)) return std::nullopt;
    if (comma == std::string_view::npos) return set;
    text = text.substr(comma + 1);
  }
}

struct CronFields {
  FieldSet second, minute, hour, day, month, weekday, year;
};

std::optional<CronFields> read_cron(std::string_view expression) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= expression.size()) {
    const auto space = expression.find(' ', start);
    const auto end = space == std::string_view::npos ? expression.size() : space;
    if (end != start) parts.push_back(expression.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (parts.size() != 7) return std::nullopt;
  const FieldRange ranges[7] = {{0, 59},
                                {0, 59},
                                {0, 23},
                                {1, 31, nullptr, true},
                                {1, 12, &kMonthNames},
                                {0, 6, &kWeekdayNames, true},
                                {kFirstYear, kLastYear}};
  FieldSet* targets[7];
  CronFields fields;
  targets[0] = &fields.second;
  targets[1] = &fields.minute;
  targets[2] = &fields.hour;
  targets[3] = &fields.day;
  targets[4] = &fields.month;
  targets[5] = &fields.weekday;
  targets[6] = &fields.year;
  for (std::size_t i = 0; i < 7; ++i) {
    auto set = read_field(parts[i], ranges[i]);
    if (!set) return std::nullopt;
    *targets[i] = *set;
  }
  return fields;
}

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

}  // namespace

bool is_valid_cron_expression(std::string_view expression) {
  return read_cron(expression).has_value();
}

std::optional<std::int64_t> next_cron_after_ms(std::string_view expression, std::int64_t after_ms,
                                               const platform::TimeZone& zone) {
  using namespace std::chrono;
  const auto fields = read_cron(expression);
  if (!fields) return std::nullopt;
  const std::int64_t after_seconds = floor_div(after_ms, 1000);
  if (after_seconds > 4'200'000'000'000LL || after_seconds < -4'200'000'000'000LL) {
    return std::nullopt;  // far outside the years a cron expression can name
  }
  platform::LocalDateTime start = zone.local_at(after_seconds + 1);
  if (start.year > kLastYear) return std::nullopt;
  if (start.year < kFirstYear) start = {kFirstYear, 1, 1, 0, 0, 0};

  // Walks the wall-clock calendar from `start`; the first candidate whose instant lies after
  // `after_seconds` is the answer (instants grow with wall-clock time, gaps and repeats aside).
  for (int year = start.year; year <= kLastYear; ++year) {
    if (!fields->year.test(year - kFirstYear)) continue;
    const bool first_year = year == start.year;
    for (unsigned month = first_year ? start.month : 1; month <= 12; ++month) {
      if (!fields->month.test(month - 1)) continue;
      const bool first_month = first_year && month == start.month;
      const unsigned days =
          static_cast<unsigned>(year_month_day_last(std::chrono::year(year), month_day_last(
                                    std::chrono::month(month))).day());
      for (unsigned day = first_month ? start.day : 1; day <= days; ++day) {
        if (!fields->day.test(day - 1)) continue;
        const weekday week_day{sys_days{std::chrono::year(year) / std::chrono::month(month) /
                                        std::chrono::day(day)}};
        if (!fields->weekday.test(week_day.c_encoding())) continue;
        const bool first_day = first_month && day == start.day;
        for (unsigned hour = first_day ? start.hour : 0; hour < 24; ++hour) {
          if (!fields->hour.test(hour)) continue;
          const bool first_hour = first_day && hour == start.hour;
          for (unsigned minute = first_hour ? start.minute : 0; minute < 60; ++minute) {
            if (!fields->minute.test(minute)) continue;
            const bool first_minute = first_hour && minute == start.minute;
            for (unsigned second = first_minute ? start.second : 0; second < 60; ++second) {
              if (!fields->second.test(second)) continue;
              const platform::LocalTimeLookup found =
                  zone.lookup({year, month, day, hour, minute, second});
              if (found.unix_seconds > after_seconds) return found.unix_seconds * 1000;
            }
          }
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> next_cron_after_ms(std::string_view expression,
                                               std::int64_t after_ms) {
  return next_cron_after_ms(expression, after_ms, platform::TimeZone::host());
}

}  // namespace vask::scheduling::parser
