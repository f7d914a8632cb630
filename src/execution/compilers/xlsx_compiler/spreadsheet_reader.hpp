// A reader of .xlsx workbooks held in memory: the sheet names in workbook order and, per sheet,
// its cell values (with kinds) and its formula texts. Built over the bounded package reader, so a
// hostile package is refused before any XML is parsed.
#pragma once

#include <cstdint>
#include <algorithm>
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

// Cells of one sheet by 0-based (row, column), row 0 being spreadsheet row 1, kept in position
// order; when a position repeats, the later cell wins.
template <class Cell>
struct SheetRange {
  std::vector<std::pair<std::uint64_t, Cell>> cells;

  static std::uint64_t key(std::uint32_t row, std::uint32_t column) {
    return static_cast<std::uint64_t>(row) << 32 | column;
  }
  const Cell* at(std::uint32_t row, std::uint32_t column) const {
    const std::uint64_t wanted = key(row, column);
    const auto found = std::ranges::lower_bound(cells, wanted, {}, &std::pair<std::uint64_t, Cell>::first);
    return found == cells.end() || found->first != wanted ? nullptr : &found->second;
  }
  // Puts the cells in position order; needed once after adding them in any order.
  void sort_positions() {
    const bool ordered = std::ranges::adjacent_find(cells, [](const auto& a, const auto& b) {
                           return a.first >= b.first;
                         }) == cells.end();
    if (ordered) return;
    std::ranges::stable_sort(cells, {}, &std::pair<std::uint64_t, Cell>::first);
    // Of equal positions keep the last one.
    std::vector<std::pair<std::uint64_t, Cell>> unique;
    unique.reserve(cells.size());
    for (auto& cell : cells) {
      if (!unique.empty() && unique.back().first == cell.first) {
        unique.back() = std::move(cell);
      } else {
        unique.push_back(std::move(cell));
      }
    }
    cells = std::move(unique);
  }
};

using ValueRange = SheetRange<SpreadsheetValue>;
using FormulaRange = SheetRange<std::string>;  // formula texts as stored, without "="

// Both ranges of one sheet, read in one pass.
struct SheetContents {
  ValueRange values;
  FormulaRange formulas;
};

class SpreadsheetReader {
 public:
  // Errors (code spreadsheet_unreadable unless the package reader's): the package reader's
  // messages; "workbook part is missing", "workbook XML is invalid: {}", "shared strings XML is
  // invalid: {}".
  static foundation::Result<SpreadsheetReader> open(std::string_view bytes);
  // The same over a package already unpacked by read_zip.
  static foundation::Result<SpreadsheetReader> open(foundation::office_zip::OfficeParts parts);

  const std::vector<std::string>& sheet_names() const { return sheet_names_; }
  // The unpacked package, for checks that read its parts directly.
  const foundation::office_zip::OfficeParts& parts() const { return parts_; }

  // Errors: "worksheet part is missing", "worksheet XML is invalid: {}", "cell reference is
  // invalid", "shared string index is invalid".
  foundation::Result<SheetContents> sheet(std::size_t index) const;

 private:
  foundation::office_zip::OfficeParts parts_;
  std::vector<std::string> sheet_names_;
  std::vector<std::string> sheet_parts_;
  std::vector<std::string> shared_strings_;
};

// Number text as a spreadsheet stores it: the shortest decimal form that reads back exactly.
std::string shortest_number_text(double value);

}  // namespace vask::execution::compilers::xlsx_compiler
