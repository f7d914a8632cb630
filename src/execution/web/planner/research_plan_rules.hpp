// The small text, list and date rules that research plan checking is made of; evidence coverage
// reads dates with parse_calendar_date as well.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "execution/web/planner/research_plan_error.hpp"

namespace vask::execution::web::planner {

// 1 to 96 bytes, each a lower-case ASCII letter, an ASCII digit, "_", ".", ":" or "-".
bool is_identifier(std::string_view text);

// "fact_" followed by 64 lower-case hexadecimal digits.
bool is_trusted_fact_reference(std::string_view text);

// Not blank once Unicode white space is trimmed, at most `max_bytes` bytes, and free of control
// characters (U+0000..U+001F, U+007F..U+009F). The text itself is not trimmed.
// Errors: InvalidQuery.
std::expected<void, ResearchPlanError> validate_text(std::string_view text, std::size_t max_bytes);

// validate_text for a text that may be absent (absent passes). Errors: InvalidProposition.
std::expected<void, ResearchPlanError> validate_optional_text(
    const std::optional<std::string>& text, std::size_t max_bytes);

// Whether the texts are strictly ascending byte for byte (sorted, no repeats). Empty is canonical.
bool is_canonical(std::span<const std::string> texts);

// A YYYY-MM-DD date of the proleptic Gregorian calendar, white space around it allowed; the year
// may carry a sign ("+202" and "-001" are years). Nothing when it does not name a real date.
std::optional<std::chrono::year_month_day> parse_calendar_date(std::string_view text);

// A query's text with white space runs made single spaces, trimmed and fully lower-cased: two
// queries with equal normalised texts repeat one search.
std::string normalized_query_text(std::string_view query);

}  // namespace vask::execution::web::planner
