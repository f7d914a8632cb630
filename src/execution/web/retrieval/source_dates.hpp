// Publication dates of search results: the calendar date (UTC, proleptic Gregorian, years
// 0..9999, written YYYY-MM-DD) derived from what the provider showed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vask::execution::web::retrieval {

struct SearchResultSnippet;

// The date from the snippet's timestamp text (an ISO date or date-time, "Mar 5, 2024", "today",
// "yesterday", "3 days ago" counted back from `retrieved_at_unix_ms`, "Last updated March
// 2024"), else from a title ending in "(Updated Jan 2024)", else from a snippet piece such as
// "Published May 2023"; none when nothing gives one.
std::optional<std::string> normalized_source_timestamp(const SearchResultSnippet& snippet,
                                                       std::uint64_t retrieved_at_unix_ms);

// "YYYY-MM-DD", optionally followed by "T" or " ", "hh:mm", optionally ":ss" (00..60) with an
// optional fraction, and an empty zone, "Z" or "+hh:mm"/"-hh:mm"; the date as written (the time
// and zone are checked, never applied). No trimming.
std::optional<std::string> normalize_iso_date(std::string_view text);

// "Last updated <month> <year>", "Published <month> <year>" or "Updated <month> <year>" (words
// ASCII case-insensitive): the first day of that month.
std::optional<std::string> normalize_marked_month(std::string_view text);

// The month number of an English month name or its abbreviation ("sept" too), ASCII
// case-insensitive.
std::optional<unsigned> english_month(std::string_view word);

// Exactly four ASCII digits.
std::optional<int> parse_ascii_year(std::string_view text);

// The date as YYYY-MM-DD. Requires: a valid date in the years 0..9999.
std::string canonical_date(std::chrono::year_month_day date);

}  // namespace vask::execution::web::retrieval
