// How a text of the executive document appears in WordprocessingML: split at its line breaks
// (CR LF, CR or LF each become one `w:br`), each piece escaped as XML text. The writer writes
// these pieces and the read-back check looks for each of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vask::execution::compilers::docx_compiler {

// The pieces of `text` between line breaks, in order; a text without breaks is one piece.
std::vector<std::string_view> line_pieces(std::string_view text);

// One escaped piece per line piece (foundation::xml_escaped).
std::vector<std::string> escaped_line_pieces(std::string_view text);

}  // namespace vask::execution::compilers::docx_compiler
