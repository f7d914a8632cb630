// Tables as every extractor writes them: unique column names, the Markdown table form, the table
// identifier and the marker line that ties a table in the Markdown to its place in the metadata.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace vask::execution::documents::pdf {

// Names for raw header cells, one per cell: trimmed, "Column {k+1}" for a blank one, the m-th
// repeat of a name numbered "Name m". Names made by numbering are not compared again.
std::vector<std::string> unique_headers(const std::vector<std::string>& raw_headers);

// The Markdown table of `headers` and `records` (objects from header name to cell text); "|" is
// escaped and line feeds become spaces; every line ends in "\n".
std::string table_markdown(const std::vector<std::string>& headers,
                           const std::vector<foundation::Json>& records);

// "table-0001" for the 1-based `number`.
std::string table_id(std::uint64_t number);

// "<!-- table:{index} -->\n" for the 0-based position of the table in the metadata.
std::string table_marker_line(std::uint64_t index);

// One record object: each header mapped to the cell at its position ("" past the row's end); a
// repeated header takes the later column's cell. Keys in ascending byte order.
foundation::Json table_record(const std::vector<std::string>& headers,
                              const std::vector<std::string>& cells);

}  // namespace vask::execution::documents::pdf
