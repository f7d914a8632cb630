// The typed calculation of a workbook formula row, checked against the sheet's final headers and
// row identities and rewritten into one of three canonical objects. The model never writes a
// spreadsheet formula: it names an operation, a column and the rows covered.
#pragma once

#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/workbook_cells.hpp"
#include "turns/tool_proposals/workbook_row_references.hpp"

namespace vask::turns::tool_proposals {

// The canonical calculation of a model-written one (an object):
//   {"type":"aggregate","function":"sum"|"average","column","sourceRowIds"}
//   {"type":"percentage_of","column","baseRowId","percentage"}
//   {"type":"total_of","column","rowIds"}
// `column` is the label of a numeric header, found by label or key (ASCII case ignored), by
// column letters ("C") or by a range over exactly the data rows ("C2:C11" on 10 rows). Sum,
// average, mean and total name an aggregate; total_of with source rows is an aggregate sum.
// Errors: invalid_arguments for a raw formula key ("formula", "expression", "excelFormula",
// "excel_formula"), a missing or unknown operation, column, base row or percentage, a column
// that is not numeric, and references the row rules refuse.
ToolProposalResult<foundation::Json> normalize_typed_xlsx_calculation(
    foundation::Json calculation, const std::vector<XlsxHeader>& headers,
    const XlsxRowIdentities& rows);

// Whether `entry` (an object) carries a raw spreadsheet formula key.
bool has_raw_xlsx_formula_key(const foundation::Json& entry);

}  // namespace vask::turns::tool_proposals
