// One financial sheet as a SpreadsheetML worksheet part: the header row (frozen), the data rows
// with their column formats, the formula rows with formulas and cached results, and the note.
#pragma once

#include <string>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"

namespace vask::execution::compilers::xlsx_compiler {

// The worksheet of a validated `sheet` whose formula cells are `cells`.
std::string worksheet_xml(const FinancialSheet& sheet, const std::vector<ResolvedFormulaCell>& cells);

// The width of a column in characters before the padding of 2: the header's character count,
// raised by each data cell's display length, both kept within 10 to 36.
std::vector<std::size_t> column_widths(const FinancialSheet& sheet);

}  // namespace vask::execution::compilers::xlsx_compiler
