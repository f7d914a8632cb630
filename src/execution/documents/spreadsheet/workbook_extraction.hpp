// Workbooks (.xlsx, and .xls through the reader program) to Markdown: one section per sheet with
// its table, column types, formulas and numeric aggregates. Work is bounded: 64 sheets, 201 rows
// and 64 columns of each sheet's used range, 100 formulas a sheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/reader/document_reader_client.hpp"
#include "execution/documents/spreadsheet/sheet_cells.hpp"

namespace vask::execution::documents::spreadsheet {

inline constexpr std::size_t kMaxWorkbookSheets = 64;
inline constexpr std::size_t kMaxSheetRowsRead = 201;
inline constexpr std::size_t kMaxSheetFormulas = 100;

// One sheet as read: the first 201 rows of its used range that hold a cell (rows of the range's
// width, at most 64 cells) and its first 100 non-blank formula texts in row order.
struct BoundedSheet {
  std::string name;
  std::vector<std::vector<WorkbookCell>> rows;
  std::vector<std::string> formulas;
};

// The workbook Markdown of `sheets` ("# Workbook", then a section per sheet).
SheetExtraction render_workbook(const std::vector<BoundedSheet>& sheets);

// Reads the workbook kind from the bytes: an Open XML package here, a legacy workbook through
// `reader`. Errors: invalid with the reader's fixed message; no_readable_content without sheets.
ExtractionResult<SheetExtraction> extract_workbook(std::string_view bytes,
                                                   const DocumentReaderProgram& reader);

}  // namespace vask::execution::documents::spreadsheet
