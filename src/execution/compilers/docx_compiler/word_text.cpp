#include "execution/compilers/docx_compiler/word_text.hpp"

#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::docx_compiler {

std::vector<std::string_view> line_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    pieces.push_back(text.substr(start, at - start));
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> escaped_line_pieces(std::string_view text) {
  std::vector<std::string> escaped;
  for (std::string_view piece : line_pieces(text)) escaped.push_back(foundation::xml_escaped(piece));
  return escaped;
}

}  // namespace vask::execution::compilers::docx_compiler
