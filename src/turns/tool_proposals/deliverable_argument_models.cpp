#include "turns/tool_proposals/deliverable_argument_models.hpp"

#include <optional>
#include <string>
#include <utility>

#include "execution/compilers/deliverable_requests/source_backed_docx_model_schema.hpp"
#include "turns/tool_proposals/docx_arguments.hpp"
#include "turns/tool_proposals/mail_draft_arguments.hpp"
#include "turns/tool_proposals/research_plan_decoding.hpp"
#include "turns/tool_proposals/research_plan_direct_shape.hpp"
#include "turns/tool_proposals/workbook_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

DeliverableArgumentModels models_built_so_far() {
  DeliverableArgumentModels models;
  models.docx = normalize_docx_model_arguments;
  models.mail_draft = normalize_mail_draft_model_arguments;
  models.direct_research_plan_shape = normalize_unambiguous_direct_research_plan_shape;
  models.research_plan =
      [](const CapabilityToolProposal& proposal,
         const std::vector<routing::ContextSegment>& sections, bool query_coverage_repair,
         const foundation::Clock& clock) -> ToolProposalResult<foundation::Json> {
    auto plan =
        decode_and_normalize_research_plan(proposal, sections, query_coverage_repair, clock);
    if (!plan) return std::unexpected(plan.error());
    return foundation::write_json_value(*plan);
  };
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
