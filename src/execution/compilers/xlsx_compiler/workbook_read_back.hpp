// The read-back checks of a written financial workbook. The package is opened twice: through the
// spreadsheet reader (sheets, headers, values, formula texts and cached results) and as raw parts
// (number format codes of the formula cells). Nothing is trusted from the file: the expected
// contents come from the sheets and their native evaluation. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "execution/compilers/xlsx_compiler/spreadsheet_reader.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::xlsx_compiler {

inline constexpr std::string_view kCompiledWorkbookMismatch = "compiled_workbook_mismatch";

// The writer's own check: the file reopens, has `sheet_count` sheets and `formula_count`
// non-blank formulas in all.
// Errors: "compiled workbook could not be reopened: {}", "compiled workbook sheet count did not
// match", "compiled workbook data could not be reopened: {}" (a sheet's values and formulas are
// read in one pass), "compiled workbook formula count did not match".
foundation::Status verify_workbook(std::string_view bytes, std::size_t sheet_count,
                                   std::uint32_t formula_count);

// The full check against the sheets; returns the evidence {sheetCount, sheets, headersMatched,
// sourceRowsMatched, formulaExpressionsMatched, calculatedValuesMatched, numberFormatsMatched}.
// Errors: the package reader's and the evaluation's unchanged, and the "compiled workbook …" and
// "formula expectation …" messages of each check.
foundation::Result<foundation::Json> verify_workbook_semantics(
    std::string_view bytes, const FinancialSheet& primary,
    const std::vector<FinancialSheet>& additional);

// The expectation {sheetCount, sheets} computed from the sheets alone.
foundation::Result<foundation::Json> semantic_expectation(
    const FinancialSheet& primary, const std::vector<FinancialSheet>& additional);

// The number format code of each `xf` of `cellXfs`, by style index; nothing where the format has
// no code this check knows.
using CellFormats = std::vector<std::optional<std::string>>;

// Checks that every expected formula cell of the sheet at `sheet_position` (0-based) is styled
// with its column's number format code.
foundation::Status verify_formula_number_formats(const foundation::office_zip::OfficeParts& parts,
                                                 std::size_t sheet_position,
                                                 const foundation::Json& expected_cells,
                                                 const CellFormats& cell_formats);

// The value as a number: a float as it is, any other kind its display text read as a decimal.
std::optional<double> numeric_value(const SpreadsheetValue& value);

}  // namespace vask::execution::compilers::xlsx_compiler
