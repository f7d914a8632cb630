#include "turns/tool_proposals/office_and_mail_argument_models.hpp"

#include <utility>

#include "turns/tool_proposals/docx_arguments.hpp"
#include "turns/tool_proposals/mail_draft_arguments.hpp"
#include "turns/tool_proposals/workbook_arguments.hpp"

namespace vask::turns::tool_proposals {

DeliverableArgumentModels with_office_and_mail_argument_models(DeliverableArgumentModels models) {
  models.docx = normalize_docx_model_arguments;
  models.xlsx = [](foundation::Json arguments, std::string_view /*model_text*/,
                   std::string_view request_text) {
    return normalize_xlsx_model_arguments(std::move(arguments), request_text);
  };
  models.mail_draft = normalize_mail_draft_model_arguments;
  return models;
}

}  // namespace vask::turns::tool_proposals
