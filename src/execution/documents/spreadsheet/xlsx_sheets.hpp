// The sheets of an Open XML workbook, read without ever making a sheet dense: the package through
// the bounded ZIP reader, each sheet and the shared strings inflated as a stream (at most 64 MiB a
// part) into a streaming XML reader that stops after the 201st row of the used range. Document
// type declarations and entity references are refused.
#pragma once

#include <string_view>
#include <vector>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/spreadsheet/workbook_extraction.hpp"

namespace vask::execution::documents::spreadsheet {

inline constexpr std::size_t kMaxStreamedPartBytes = 64 * 1024 * 1024;

// The first 64 sheets in workbook order. Errors: invalid with the package reader's message or
// one of ours ("XLSX workbook part is missing", "XLSX sheet XML is malformed", ...).
ExtractionResult<std::vector<BoundedSheet>> read_xlsx_sheets(std::string_view package);

}  // namespace vask::execution::documents::spreadsheet
