// The formula rows of one workbook sheet, rebuilt from whatever the model wrote (the compact
// record of the model-facing schema, a typed record with a nested calculation, or the legacy
// sum/average record) into rows the workbook deliverable accepts. Derived totals and percentages
// are linked to the formula rows they name.
#pragma once

#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/workbook_cells.hpp"
#include "turns/tool_proposals/workbook_row_references.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kXlsxFormulaEntriesExamined = 32;

// Replaces `formulas` with the normalised rows: legacy {label, operation, columns} and typed
// {rowId, label, calculation}. A value that is not an array becomes an empty array. Only the first
// 32 entries are examined; an entry that cannot become a row (not an object, no usable operation
// or numeric column, no identifier) is dropped. A `total_of` keeps the formula rows its
// references resolve to, becomes an aggregate sum when they are all data rows, and is refused
// otherwise.
// Errors: invalid_arguments for a raw formula key in an examined entry, a `total_of` without a
// list of distinct, resolvable references, and the calculation errors of
// normalize_typed_xlsx_calculation. On failure `formulas` is unspecified.
ToolProposalStatus normalize_xlsx_formulas(foundation::Json& formulas,
                                           const std::vector<XlsxHeader>& headers,
                                           const XlsxRowIdentities& rows);

}  // namespace vask::turns::tool_proposals
