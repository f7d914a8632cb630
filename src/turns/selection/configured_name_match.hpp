// Whether a request names one of the user's configured resources (a local MCP server's display
// name, executable name or tool name) as a whole word.
#pragma once

#include <string_view>

namespace vask::turns::selection {

// True when the trimmed `configured_name` (at least 3 bytes, no control character) occurs in
// `request`, both lowercased, with no letter or digit of any script directly before or after it.
bool configured_resource_name_is_explicit(std::string_view request,
                                          std::string_view configured_name);

}  // namespace vask::turns::selection
