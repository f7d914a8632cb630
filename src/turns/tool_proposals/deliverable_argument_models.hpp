// The argument models that the proposal pipeline hands some capabilities to: the Word, workbook
// and mail-draft argument normalisers, the research plan decoder and its direct-shape rewrite,
// and the source-backed Word document schema. They are reached through a table; an entry not
// supplied yet makes the pipeline answer ResolverUnavailable for its capability.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::string_view kExecutiveDocx = "deliverables.export_executive_docx";
inline constexpr std::string_view kFinancialXlsx = "deliverables.export_financial_xlsx";
inline constexpr std::string_view kMailDraft = "apple.mail.draft";
inline constexpr std::string_view kPublicResearch = "web.public.research";

struct DeliverableArgumentModels {
  // (arguments, user request) -> normalised arguments.
  std::function<ToolProposalResult<foundation::Json>(foundation::Json, std::string_view)> docx;
  // (arguments, model text, user request) -> normalised arguments.
  std::function<ToolProposalResult<foundation::Json>(foundation::Json, std::string_view,
                                                     std::string_view)>
      xlsx;
  // (arguments) -> normalised arguments.
  std::function<ToolProposalResult<foundation::Json>(foundation::Json)> mail_draft;
  // (candidate, accepted capability ids): rewrites a bare research plan into its proposal.
  std::function<ToolProposalStatus(foundation::Json&, const std::vector<std::string>&)>
      direct_research_plan_shape;
  // (proposal, required context, query-coverage repair, clock) -> the plan's JSON form.
  std::function<ToolProposalResult<foundation::Json>(const CapabilityToolProposal&,
                                                     const std::vector<routing::ContextSegment>&,
                                                     bool, const foundation::Clock&)>
      research_plan;
  // The source-backed executive Word document schema, requested without a source document.
  std::function<ToolProposalResult<foundation::Json>()> source_backed_docx_model_schema;
};

// The table of the models built so far: the Word, workbook and mail-draft normalisers, the
// research plan decoder with its direct-shape rewrite, and the source-backed Word schema.
const DeliverableArgumentModels& deliverable_argument_models();

}  // namespace vask::turns::tool_proposals
