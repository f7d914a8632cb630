// One model-written workbook sheet, in whatever shape the model chose (a bare array of rows,
// object records, rows wrapped in "workbook" or a named key, headers as one text, column arrays,
// snake_case aliases), turned into the canonical sheet object the workbook request reader takes.
#pragma once

#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kXlsxMaxColumns = 64;
inline constexpr std::size_t kXlsxMaxRows = 5000;
inline constexpr std::size_t kXlsxMaxAdditionalSheets = 23;

// The canonical sheet: {sheetName, headers, rows, rowIds, formulas, note} and, for the primary
// sheet, then outputFilename (only when usable), openAfterCreate and additionalSheets (each
// normalised the same way). Every other key is dropped. Normalising a result again gives it back
// unchanged.
// Errors: invalid_arguments for a value that is neither an object nor an array, no rows, rows
// whose cell counts differ from the headers, more than 64 columns or 5,000 rows, a non-boolean
// openAfterCreate, more than 23 additional sheets (or a "sheets" list of other than 1 to 4
// objects); the errors of normalize_xlsx_formulas and of additional sheets pass unchanged.
ToolProposalResult<foundation::Json> normalize_xlsx_sheet_value(foundation::Json sheet,
                                                               bool primary);

// Whether the first row reads as headers: at least two rows, a non-empty first row of texts
// without ASCII digits, and a number in some later row.
bool first_xlsx_row_looks_like_headers(const std::vector<std::vector<foundation::Json>>& rows);

}  // namespace vask::turns::tool_proposals
