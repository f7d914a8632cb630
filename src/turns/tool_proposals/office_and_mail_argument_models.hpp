// This area's Word, workbook and mail-draft argument normalisers as entries of the table the
// proposal pipeline hands those capabilities' arguments to.
#pragma once

#include "turns/tool_proposals/deliverable_argument_models.hpp"

namespace vask::turns::tool_proposals {

// `models` with its docx, xlsx and mail_draft entries set to normalize_docx_model_arguments,
// normalize_xlsx_model_arguments and normalize_mail_draft_model_arguments.
DeliverableArgumentModels with_office_and_mail_argument_models(DeliverableArgumentModels models);

}  // namespace vask::turns::tool_proposals
