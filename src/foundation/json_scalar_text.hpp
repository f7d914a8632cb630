// The JSON text of single strings and doubles, laid out exactly as the writers of json_writer.hpp
// lay them out: for a caller that writes the text of a large value directly instead of building
// the value first, and must get the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace vask::foundation {

// Appends `text` as a JSON string (the escapes of json_writer.hpp).
void append_json_string(std::string& out, std::string_view text);

// Appends `value` in the shortest round-trip form of json_writer.hpp; null when not finite.
void append_json_double(std::string& out, double value);

}  // namespace vask::foundation
