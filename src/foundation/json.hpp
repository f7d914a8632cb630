// The in-memory JSON value of every record: an ordered tree that keeps keys in insertion order.
// Text is read only through the strict reader (json_reader.hpp) and written only through our own
// writers (json_writer.hpp), never through the library's parse() or dump().
#pragma once

#include <nlohmann/json.hpp>

namespace vask::foundation {

using Json = nlohmann::ordered_json;

}  // namespace vask::foundation
