// The character rules of identifiers and codes inside turn records, shared by their validators.
#pragma once

#include <string_view>

namespace vask::turns {

// 1 to 120 bytes, each a lower-case ASCII letter, a digit or one of "-.:_".
bool is_capability_id(std::string_view text);

// 1 to 120 bytes, each a lower-case ASCII letter, a digit or "_".
bool is_snake_code(std::string_view text);

}  // namespace vask::turns
