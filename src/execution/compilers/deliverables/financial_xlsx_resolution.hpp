// The resolution of a financial workbook request: each sheet's grid is repaired where it can be
// (missing headers, repeated labels, ragged rows, free-text row identities, loosely named formula
// columns, trailing rows that repeat the formula totals) and refused where it cannot; then the
// destination, the new file's path, digest-bound execution arguments and their effect. Writes
// nothing.
#pragma once

#include <string>
#include <vector>

#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"
#include "execution/compilers/deliverables/executive_docx_resolution.hpp"

namespace vask::execution::compilers {

inline constexpr std::string_view kFinancialXlsxCapabilityId =
    "deliverables.export_financial_xlsx";
inline constexpr std::string_view kExportFinancialXlsxOperation = "export_financial_xlsx";

// Errors: "financial workbook requires nonempty headers and rows", the grid's errors, and the
// destination, file name, target, requested-structure, argument and effect texts unchanged.
DeliverableResult<ResolvedDeliverable> resolve_financial_xlsx(DeliverableEffectContext context,
                                                              FinancialXlsxExportRequest request);

// Repairs one sheet's grid in place; made-up and relabelled headers and identities never repeat
// one already present. Errors: "financial workbook sheet dimensions are invalid", "… row IDs
// must match source rows", "… row IDs must be unique", "… formula row ID is invalid",
// "… formula column is missing", "… formulas require numeric columns".
DeliverableResult<void> normalize_financial_grid(
    std::vector<xlsx_compiler::FinancialHeader>& headers,
    std::vector<std::vector<xlsx_compiler::FinancialCell>>& rows,
    std::vector<std::string>& row_ids, std::vector<xlsx_compiler::FinancialFormulaRow>& formulas);

// Drops trailing data rows that merely repeat a formula row (by label, or by the value of a
// legacy sum or average), at most one per formula row, with their identities.
void remove_trailing_materialized_formula_rows(
    const std::vector<xlsx_compiler::FinancialHeader>& headers,
    std::vector<std::vector<xlsx_compiler::FinancialCell>>& rows,
    std::vector<std::string>& row_ids,
    const std::vector<xlsx_compiler::FinancialFormulaRow>& formulas);

}  // namespace vask::execution::compilers
