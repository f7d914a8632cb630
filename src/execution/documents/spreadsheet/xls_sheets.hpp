// The sheets of a legacy .xls workbook, read by the reader program and checked here.
#pragma once

#include <string_view>
#include <vector>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/reader/document_reader_client.hpp"
#include "execution/documents/spreadsheet/workbook_extraction.hpp"

namespace vask::execution::documents::spreadsheet {

// Errors: the reader's; invalid "document reader answer is malformed" when the answer does not
// have the expected shape or passes the sheet bounds.
ExtractionResult<std::vector<BoundedSheet>> read_xls_sheets(std::string_view bytes,
                                                            const DocumentReaderProgram& reader);

}  // namespace vask::execution::documents::spreadsheet
