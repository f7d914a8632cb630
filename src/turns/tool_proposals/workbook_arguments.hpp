// The financial workbook deliverable's arguments as the content model wrote them (the workbook
// object itself, a JSON text of it, or wrapped in a proposal or an "arguments" member) turned into
// the one canonical workbook object that the typed request reader decodes.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::string_view kFinancialXlsxCapabilityId = "deliverables.export_financial_xlsx";

// Peels at most four wrappers (a JSON text, an object's "arguments", a one-element "proposals"
// list), normalises the primary sheet (normalize_xlsx_sheet_value) and, when `request_text` names
// exactly one ".xlsx" file, makes that name the `outputFilename`. The result is an object;
// normalising it again gives it back unchanged.
// Errors: capability_not_accepted when a wrapper names another capability (or a proposal names
// none: "missing"); the sheet normaliser's errors unchanged.
ToolProposalResult<foundation::Json> normalize_xlsx_model_arguments(foundation::Json arguments,
                                                                   std::string_view request_text);

// Sets `outputFilename` of the workbook object to the one ".xlsx" file name `request_text`
// names, replacing the model's name; nothing changes when it names none or several.
void apply_requested_xlsx_filename(foundation::Json& workbook, std::string_view request_text);

}  // namespace vask::turns::tool_proposals
