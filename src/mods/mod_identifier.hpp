// The rule every mod identifier follows, wherever one is stored or bound.
#pragma once

#include <string_view>

namespace vask::mods {

inline constexpr std::string_view kModInvalidIdentifier = "mod_invalid_identifier";
inline constexpr std::string_view kModInvalidIdentifierDiagnostic = "mod identifier is invalid";

// True when `mod_id` is 3 to 200 bytes of "a"-"z", "0"-"9", "-", "." and "_", beginning and
// ending with a letter or digit (so it equals its own trim).
bool is_valid_mod_id(std::string_view mod_id);

}  // namespace vask::mods
