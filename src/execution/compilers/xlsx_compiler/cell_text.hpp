// Cell texts in SpreadsheetML: a character that XML cannot hold is written as _xHHHH_ (its UTF-16
// code unit in hexadecimal), and the "_" of a literal _xHHHH_ in the text as _x005F_, so every
// text reads back as it was. Both directions work on the text before XML escaping.
#pragma once

#include <string>
#include <string_view>

namespace vask::execution::compilers::xlsx_compiler {

// `text` with the characters XML cannot hold, and the "_" of each literal _xHHHH_, encoded.
// Bytes that are not valid UTF-8 become U+FFFD.
std::string encode_cell_text(std::string_view text);

// Every _xHHHH_ of `text` replaced by its character (a lone surrogate by U+FFFD).
std::string decode_cell_text(std::string_view text);

// Appends `scalar` (at most U+10FFFF) to `out` in UTF-8.
void append_utf8_scalar(std::string& out, char32_t scalar);

}  // namespace vask::execution::compilers::xlsx_compiler
