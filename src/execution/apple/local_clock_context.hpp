// The host clock as the content model reads it when it turns relative days into dates: today's
// local date, the current instant in the local offset and the IANA time-zone name.
#pragma once

#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "platform/time_zone.hpp"

namespace vask::execution::apple {

// {"localDate": "YYYY-MM-DD", "localDateTime": RFC 3339 with a "+hh:mm" offset (fractional
// milliseconds only when not zero), "timezone": the zone's name} at `clock`'s instant in `zone`.
foundation::Json apple_local_clock_context(const foundation::Clock& clock,
                                           const platform::TimeZone& zone);

// The same for the current instant in the host's zone; "timezone" is null when the system gives
// no zone name. Never fails.
foundation::Json apple_local_clock_context();

}  // namespace vask::execution::apple
