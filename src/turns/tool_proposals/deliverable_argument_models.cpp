#include "turns/tool_proposals/deliverable_argument_models.hpp"

#include <optional>
#include <string>
#include <utility>

#include "execution/compilers/deliverable_requests/source_backed_docx_model_schema.hpp"
#include "turns/tool_proposals/workbook_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

DeliverableArgumentModels models_built_so_far() {
  DeliverableArgumentModels models;
  models.xlsx = [](foundation::Json arguments, std::string_view /*model_text*/,
                   std::string_view user_request) {
    return normalize_xlsx_model_arguments(std::move(arguments), user_request);
  };
  models.source_backed_docx_model_schema = []() -> ToolProposalResult<foundation::Json> {
    return execution::compilers::source_backed_docx_model_schema(std::nullopt);
  };
  return models;
}

}  // namespace

const DeliverableArgumentModels& deliverable_argument_models() {
  static const DeliverableArgumentModels kModels = models_built_so_far();
  return kModels;
}

}  // namespace vask::turns::tool_proposals
