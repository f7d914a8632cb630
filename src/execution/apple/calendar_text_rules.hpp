// The checks every calendar text passes before it is bound: bounded, not blank, free of control
// characters, trimmed; and local date-times written exactly as YYYY-MM-DDTHH:MM:SS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "execution/apple/calendar_error.hpp"

namespace vask::execution::apple {

template <class T>
using CalendarResult = std::expected<T, AppleCalendarError>;

// `text` trimmed of Unicode white space. Refused (invalid field `field`) when, as received, it
// is longer than `max_bytes`, blank, or holds a control character (below U+0020 or
// U+007F..U+009F), leading and trailing ones included.
CalendarResult<std::string> required_text(std::string_view field, std::string_view text,
                                          std::size_t max_bytes);

// Nothing for nothing; a present text as required_text (an empty one is refused).
CalendarResult<std::optional<std::string>> optional_text(std::string_view field,
                                                         const std::optional<std::string>& text,
                                                         std::size_t max_bytes);

// Steps 1 and 2 of required_text with the bound 512; the text is kept unchanged.
bool is_effect_context_text(std::string_view text);

struct LocalIsoParts {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;

  friend bool operator==(const LocalIsoParts&, const LocalIsoParts&) = default;
};

// The six numbers of a 19-byte local ISO text, read at their fixed positions (separators are not
// examined). Nothing unless year >= 1900, a real month and day (leap years counted), hour <= 23,
// minute <= 59 and second <= 59.
std::optional<LocalIsoParts> parse_local_iso_parts(std::string_view text);

// The trimmed 19-character local ISO text, or invalid field `field`: at most 32 bytes as
// received, not blank, no control character, then exactly YYYY-MM-DDTHH:MM:SS of a real time.
CalendarResult<std::string> validate_local_iso(std::string_view field, std::string_view text);

}  // namespace vask::execution::apple
