// Small text rules of the argument normalisers: cutting and classifying UTF-8 model text by
// characters, and ASCII case folding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::turns::tool_proposals::internal {

// The first `max_characters` units of `text` (characters, or single invalid bytes); a view.
std::string_view first_characters(std::string_view text, std::size_t max_characters);

// Whether `unit` (one character's bytes) is a Unicode White_Space character.
bool is_white_space_unit(std::string_view unit);

// Whether `unit` (one character's bytes) is a Unicode letter or decimal digit.
bool is_alphanumeric_unit(std::string_view unit);

// `text` with its ASCII letters lower-cased; other bytes unchanged.
std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are equal when ASCII letters are compared without case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vask::turns::tool_proposals::internal
