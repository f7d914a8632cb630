// The Excel writer of the financial workbook: validates the sheets, evaluates their formulas
// natively, writes a styled workbook whose formula cells hold A1 formulas with their computed
// results cached, and proves the package by reading it back. Equal sheets give equal bytes.
// Pure: writes no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "execution/compilers/xlsx_compiler/financial_formula_result.hpp"
#include "foundation/error.hpp"

namespace vask::execution::compilers::xlsx_compiler {

struct CompiledWorkbook {
  std::string bytes;
  std::vector<FinancialFormulaResult> formula_results;
  std::uint32_t formula_count = 0;  // formula cells written
  std::uint32_t sheet_count = 0;
};

// The workbook of `primary` followed by `additional` (at most 23).
// Errors: "financial workbook sheet count is invalid", the sheet checks' messages,
// "financial workbook sheet name failed: {}" (a control character or a leading or trailing
// apostrophe), "XLSX package creation failed: {}", and the evaluation's, the artifact check's
// and the read-back's messages unchanged.
foundation::Result<CompiledWorkbook> compile(const FinancialSheet& primary,
                                             const std::vector<FinancialSheet>& additional);

}  // namespace vask::execution::compilers::xlsx_compiler
