// The host clock as the content model reads it when it turns relative days into dates: today's
// local date, the current instant in the local offset and the IANA time-zone name.
#pragma once

#include <chrono>

#include "foundation/json.hpp"

namespace vask::execution::apple {

// {"localDate": "YYYY-MM-DD", "localDateTime": RFC 3339 with a "+hh:mm" offset (fractional
// seconds only when not zero, 3, 6 or 9 digits), "timezone": IANA name or null} for `now` in the
// host's time zone. Never fails.
foundation::Json apple_local_clock_context(std::chrono::system_clock::time_point now);

// The same for the current instant.
foundation::Json apple_local_clock_context();

}  // namespace vask::execution::apple
