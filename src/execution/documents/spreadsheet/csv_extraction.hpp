// Comma-separated text to one sheet table. The parser reads character by character with quoting
// (a doubled quote inside quotes is one quote) and bounds its work while reading: 202 non-empty
// records, 64 cells a record and 4,096 characters a field are kept; the rest is skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/spreadsheet/sheet_cells.hpp"

namespace vask::execution::documents::spreadsheet {

inline constexpr std::size_t kMaxCsvRecordsRead = 202;
inline constexpr std::size_t kMaxCsvTableRecords = 200;

// The CSV Markdown ("# CSV", the sheet, its table, column types, numeric aggregates) and its one
// table. The sheet is named `sheet_name` unless that is absent or blank ("CSV").
// Errors: invalid "CSV must be UTF-8", invalid "CSV has an unterminated quoted field",
// no_readable_content when no record has a non-empty cell.
ExtractionResult<SheetExtraction> extract_csv(std::string_view bytes,
                                              const std::optional<std::string>& sheet_name);

}  // namespace vask::execution::documents::spreadsheet
