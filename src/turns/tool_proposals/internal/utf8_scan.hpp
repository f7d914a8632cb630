// Walking UTF-8 model text one Unicode scalar value at a time, for the argument normalisers.
#pragma once

#include <cstddef>
#include <string_view>

namespace vask::turns::tool_proposals::internal {

// The scalar value starting at byte `i` of `text` and its length in bytes. An invalid byte is a
// unit of its own whose value is negative.
struct Utf8Unit {
  int value;
  std::size_t bytes;
};
Utf8Unit utf8_unit_at(std::string_view text, std::size_t i);

// The first `max_characters` scalar values of `text` (a view into it).
std::string_view first_characters(std::string_view text, std::size_t max_characters);

// Whether the scalar value is a Unicode White_Space character.
bool is_white_space(int value);

}  // namespace vask::turns::tool_proposals::internal
