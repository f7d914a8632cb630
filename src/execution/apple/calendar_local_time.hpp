// Local calendar times and instants in a given zone: the window bounds of a read become Unix
// seconds, and instants become RFC 3339 text with the zone's offset.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/time_zone.hpp"

namespace vask::execution::apple {

inline constexpr std::string_view kCalendarLocalTimeInvalid = "apple_calendar_local_time_invalid";

// The Unix seconds of a local ISO text (exactly YYYY-MM-DDTHH:MM:SS, nothing after) in `zone`.
// A midnight the clocks skip is read as the instant the skip ends, so a day that starts late
// still has a start. Errors (kCalendarLocalTimeInvalid): a text that does not parse, any other
// skipped time, a time that occurs twice.
std::expected<std::int64_t, std::string_view> local_calendar_timestamp(
    std::string_view text, const platform::TimeZone& zone);

// "YYYY-MM-DDTHH:MM:SS+hh:mm" of the instant in `zone` (a zero offset is "+00:00").
std::string local_rfc3339_text(std::int64_t unix_seconds, const platform::TimeZone& zone);

}  // namespace vask::execution::apple
