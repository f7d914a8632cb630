// Text rules of the execution records: identity texts (capability ids, operations, keys) and
// digest texts. Kept here because the execution records sit below the routing library.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::arguments {

// U+0000 to U+001F or U+007F to U+009F anywhere.
using foundation::has_control_character;

// True when `text` is at most `max_bytes` bytes, is not empty after trimming Unicode White_Space
// from both ends, and holds no control character anywhere (its ends included).
bool is_identity_text(std::string_view text,
                      std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Exactly 64 characters, each "0" to "9" or "a" to "f" (upper case is refused).
using foundation::is_lower_hex_digest;

}  // namespace vask::execution::arguments
