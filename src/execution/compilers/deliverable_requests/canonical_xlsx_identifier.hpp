// The identifier rule of workbook rows and formula rows, shared by the tool-argument normalisers
// and the workbook resolution, so both make the same identity of the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::execution::compilers {

inline constexpr std::size_t kXlsxIdentifierMaxBytes = 128;

// The canonical identifier of a text: ASCII letters lower-cased, digits kept, every run of other
// characters one "_", no "_" at either end, at most 128 bytes; "row_" in front of one that would
// start with a digit (counted within the 128). Empty when nothing is left. Idempotent.
std::string canonical_xlsx_identifier(std::string_view text);

}  // namespace vask::execution::compilers
