// The checks a financial sheet must pass before the workbook writer writes anything.
#pragma once

#include <string>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"
#include "foundation/error.hpp"

namespace vask::execution::compilers::xlsx_compiler {

// `name` lower-cased scalar by scalar with the full Unicode mapping.
std::string lower_case_sheet_name(std::string_view name);

// Checks one sheet in order: name, dimensions, headers, rows, formula rows, evaluation, note, and
// that its lower-cased name is not among `earlier_lower_names`; returns the evaluated formula
// cells (resolved_formula_cells of the sheet), so that the writer need not evaluate them again.
// Errors: the "financial workbook …" messages of each check, and those of validate_text and the
// formula evaluation unchanged.
foundation::Result<std::vector<ResolvedFormulaCell>> validate_sheet(
    const FinancialSheet& sheet, const std::vector<std::string>& earlier_lower_names);

}  // namespace vask::execution::compilers::xlsx_compiler
