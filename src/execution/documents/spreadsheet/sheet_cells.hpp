// Cells of workbooks and CSV files as text, and what every sheet table shares: the cell bound,
// the column types and the numeric aggregates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/documents/document_metadata.hpp"
#include "foundation/json.hpp"

namespace vask::execution::documents::spreadsheet {

inline constexpr std::size_t kMaxCellCharacters = 4096;
inline constexpr std::size_t kMaxSheetColumns = 64;

// A workbook cell's error, by name: "Div0", "NA", "Name", "Null", "Num", "Ref", "Value" or
// "GettingData".
struct CellError {
  std::string name;
  friend bool operator==(const CellError&, const CellError&) = default;
};

// A cell as a workbook reader delivers it; dates arrive as their serial number.
using WorkbookCell = std::variant<std::monostate, std::int64_t, double, std::string, bool, CellError>;

// What a sheet extractor hands to the document tail.
struct SheetExtraction {
  std::string markdown;
  std::vector<DocumentTable> tables;
  std::vector<std::string> sheet_names;
  std::uint64_t column_count = 0;
  std::uint64_t row_count = 0;
};

// The cell's text: numbers in their shortest exact decimal form without exponent (3.0 is "3"),
// NaN, inf and -inf by name, booleans "true"/"false", errors by name, empty "".
std::string cell_value(const WorkbookCell& cell);

// The first 4,096 characters of `text`, then trimmed of white space.
std::string bounded_cell(std::string_view text);

// `value` in its shortest exact decimal form, never with an exponent.
std::string number_text(double value);

// The value of a decimal floating-point literal ("-1.5e3", "inf", "NaN"), or none.
std::optional<double> parse_number(std::string_view text);

// "empty", "number", "boolean" or "text" for the column `header` of `records`.
std::string column_type(const std::vector<foundation::Json>& records, const std::string& header);

// "{header}: count {}, sum {}, min {}, max {}" for each header with at least one number.
std::vector<std::string> numeric_aggregates(const std::vector<std::string>& headers,
                                            const std::vector<foundation::Json>& records);

// `rows[header_row]` as headers (padded to `width`) and the later rows as records.
struct SheetTable {
  std::vector<std::string> headers;
  std::vector<foundation::Json> records;
};
SheetTable sheet_table(const std::vector<std::vector<std::string>>& rows, std::size_t header_row,
                       std::size_t width);

}  // namespace vask::execution::documents::spreadsheet
