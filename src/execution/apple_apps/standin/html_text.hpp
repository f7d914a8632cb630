// The readable text of an HTML mail part, through libxml2's HTML parser with the network off:
// text nodes in document order, scripts and styles left out, block elements on lines of their own.
#pragma once

#include <string>
#include <string_view>

namespace vask::execution::apple_apps::standin {

// The text of `html` (UTF-8; a charset the document declares is ignored). Never fails: what does not
// parse gives the text recovered so far, possibly "".
std::string html_to_text(std::string_view html);

}  // namespace vask::execution::apple_apps::standin
