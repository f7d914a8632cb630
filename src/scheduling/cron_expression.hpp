// The seven-field cron expressions schedules run on (seconds, minutes, hours, day of month,
// month, day of week with 0 = Sunday, year 1970-2100), evaluated in a time zone's wall-clock time.
// Each field is "*", a value, a range "a-b", a step "x/n" (x being "*", a value or a range) or a
// comma list of these; "?" stands for "*" in the two day fields; month and weekday names count in
// any letter case. A time matches when every field holds; only whole seconds match.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/time_zone.hpp"

namespace vask::scheduling::parser {

// Whether `expression` is a seven-field cron expression this evaluator accepts.
bool is_valid_cron_expression(std::string_view expression);

// The first matching instant strictly after `after_ms` (Unix milliseconds, a multiple of 1000) in
// `zone`'s wall-clock time; nothing for a refused expression, an instant after the year 2100 or
// no later match. A wall-clock time that a daylight-saving change skips fires when the gap ends;
// one that it repeats fires once, at its first instant.
std::optional<std::int64_t> next_cron_after_ms(std::string_view expression, std::int64_t after_ms,
                                               const platform::TimeZone& zone);

// As above in the host's zone as configured at the moment of the call.
std::optional<std::int64_t> next_cron_after_ms(std::string_view expression, std::int64_t after_ms);

}  // namespace vask::scheduling::parser
