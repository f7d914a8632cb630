// Native evaluation of the formula rows of a financial sheet: row identities resolved, every
// reference checked, each formula cell computed in double precision and rounded to 12 decimals,
// and the A1 formula text that reproduces the value. Pure functions of the sheet.
//
// Positions: the header is spreadsheet row 1, data row i is row i+2, formula row k is row R+k+2
// (R data rows); column c is excel_column_name(c).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "execution/compilers/xlsx_compiler/financial_formula_result.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::execution::compilers::xlsx_compiler {

// What one formula cell computes.
struct FormulaValueKind {
  // No initializers in the alternatives: they would keep the variant from being
  // default-constructible while the enclosing struct is incomplete.
  struct Aggregate {
    FinancialAggregateFunction function;
    std::vector<std::size_t> source_rows;  // data row indexes, in the listed order
  };
  struct PercentageOf {
    double percentage;
    std::string base_row_id;  // a data row or a formula row
  };
  struct TotalOf {
    std::vector<std::string> row_ids;  // formula rows, in the listed order
  };
  std::variant<Aggregate, PercentageOf, TotalOf> alternative;
};

// One evaluated formula cell; the writer puts `expression` with the cached `value` in row
// R + formula_position + 2, column column_index.
struct ResolvedFormulaCell {
  std::string row_id;
  std::string label;
  std::string column_label;
  std::string expression;  // begins with "="
  std::size_t formula_position = 0;
  std::size_t column_index = 0;
  double value = 0;  // already rounded
  FinancialFormulaOperation operation = FinancialFormulaOperation::Sum;
};

// Bijective base 26: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
std::string excel_column_name(std::size_t column_index);

// The column's index when the first header with this exact label is a non-text column.
// Errors: "financial workbook formulas require numeric columns", "financial workbook formula
// column is missing".
foundation::Result<std::size_t> numeric_column_index(const std::vector<FinancialHeader>& headers,
                                                     std::string_view label);

// Every formula cell of the sheet, in formula row order and, within a legacy row, column order.
// Errors (code financial_workbook_invalid): the messages of identity, reference and evaluation
// failures, starting "financial workbook" or "legacy financial formula".
foundation::Result<std::vector<ResolvedFormulaCell>> resolved_formula_cells(
    const FinancialSheet& sheet);

// Appends the results of `cells`, resolved from `sheet`.
void append_formula_results(const FinancialSheet& sheet,
                            const std::vector<ResolvedFormulaCell>& cells,
                            std::vector<FinancialFormulaResult>& results);

// The results of all sheets, the primary sheet first. The first failing sheet decides the error.
foundation::Result<std::vector<FinancialFormulaResult>> formula_results(
    const FinancialSheet& primary, const std::vector<FinancialSheet>& additional);

// One object per resolved cell: {rowId, row (0-based, header row 0), columnIndex, cell,
// expression, calculatedValue, numberFormat}.
foundation::Result<foundation::Json> expected_formula_cells(const FinancialSheet& sheet);

// `formula` trimmed of white space, then without one leading "=".
std::string_view normalize_formula(std::string_view formula);

// SHA-256 (lower-case hex) of the compact JSON text of `list`.
std::string digest_json(const foundation::Json& list);

}  // namespace vask::execution::compilers::xlsx_compiler
