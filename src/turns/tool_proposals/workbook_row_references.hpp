// Rules the workbook normalisers share: which rows a calculated formula row refers to, which keys
// of a model-written workbook or sheet object are metadata rather than data, and how the scalar
// entries of a flat sheet object become rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The canonical identifiers of a formula's references, in the order written: a string counts as
// a list of one. Every element must be a string with a non-empty canonical identifier, no two may
// be equal, and with `allowed` given each must be one of `allowed`. An absent value, any other
// value and an empty result are refused.
// Errors: invalid_arguments.
ToolProposalResult<std::vector<std::string>> normalized_xlsx_reference_ids(
    const std::optional<foundation::Json>& value, const std::vector<std::string>* allowed);

// The identities of a sheet's data rows: the row identifiers, and the canonical identifiers of
// the rows' first cells (one per row, empty where a row has none).
struct XlsxRowIdentities {
  std::vector<std::string> row_ids;
  std::vector<std::string> first_cell_ids;
};

// The data rows an aggregate covers. Absent or null: every row. References that are row identifiers: those rows. Other
// references cover every row only when their canonical identifiers are, as a set, exactly the
// row identifiers or exactly the first-cell identifiers.
// Errors: invalid_arguments for anything else.
ToolProposalResult<std::vector<std::string>> normalized_xlsx_aggregate_source_row_ids(
    const std::optional<foundation::Json>& value, const XlsxRowIdentities& rows);

// Whether `key` is one of the 20 keys that describe a workbook or sheet ("note", "rowIds",
// "sheetName", "outputFilename", ...), compared exactly.
bool is_xlsx_workbook_metadata_key(std::string_view key);

// The two-cell rows [key, value] of a sheet object's entries, in entry order, leaving out
// metadata keys, aggregate keys and values that are arrays or objects.
std::vector<foundation::Json> flat_xlsx_object_rows(const foundation::Json& sheet);

}  // namespace vask::turns::tool_proposals
