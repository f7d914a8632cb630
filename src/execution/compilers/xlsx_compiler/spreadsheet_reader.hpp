// A reader of .xlsx workbooks held in memory: the sheet names in workbook order and, per sheet,
// its cell values (with kinds) and its formula texts. Built over the bounded package reader, so a
// hostile package is refused before any XML is parsed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::xlsx_compiler {

inline constexpr std::string_view kSpreadsheetUnreadable = "spreadsheet_unreadable";

// One value read back from a cell.
struct SpreadsheetValue {
  enum class Kind { Float, Text, Boolean, DateTime, Error, Empty };
  Kind kind = Kind::Empty;
  double number = 0;  // Float; Boolean as 0 or 1
  std::string text;   // Text, DateTime, Error: as stored (cell escapes decoded)

  // The value as text: a number in its shortest exact form, TRUE or FALSE, the text otherwise.
  std::string display_text() const;
};

// Cells of one sheet by 0-based (row, column), row 0 being spreadsheet row 1.
template <class Cell>
struct SheetRange {
  std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> cells;

  const Cell* at(std::uint32_t row, std::uint32_t column) const {
    const auto found = cells.find({row, column});
    return found == cells.end() ? nullptr : &found->second;
  }
};

using ValueRange = SheetRange<SpreadsheetValue>;
using FormulaRange = SheetRange<std::string>;  // formula texts as stored, without "="

class SpreadsheetReader {
 public:
  // Errors (code spreadsheet_unreadable unless the package reader's): the package reader's
  // messages; "workbook part is missing", "workbook XML is invalid: {}", "shared strings XML is
  // invalid: {}".
  static foundation::Result<SpreadsheetReader> open(std::string_view bytes);

  const std::vector<std::string>& sheet_names() const { return sheet_names_; }

  // Errors: "worksheet part is missing", "worksheet XML is invalid: {}", "cell reference is
  // invalid", "shared string index is invalid".
  foundation::Result<ValueRange> values(std::size_t sheet) const;
  foundation::Result<FormulaRange> formulas(std::size_t sheet) const;

 private:
  foundation::office_zip::OfficeParts parts_;
  std::vector<std::string> sheet_names_;
  std::vector<std::string> sheet_parts_;
  std::vector<std::string> shared_strings_;
};

// Number text as a spreadsheet stores it: the shortest decimal form that reads back exactly.
std::string shortest_number_text(double value);

}  // namespace vask::execution::compilers::xlsx_compiler
