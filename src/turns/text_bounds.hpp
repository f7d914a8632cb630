// Cutting text to a bound without splitting a character, for what models are shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::turns {

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string bounded_head(std::string_view text, std::size_t max_bytes);

// The shortest suffix that starts on a character boundary at or after byte (size - max_bytes):
// at most `max_bytes` bytes.
std::string bounded_tail(std::string_view text, std::size_t max_bytes);

// The first `count` characters (Unicode scalar values); the whole text when it has fewer.
std::string truncate_chars(std::string_view text, std::size_t count);

}  // namespace vask::turns
