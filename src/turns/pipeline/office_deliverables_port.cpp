#include "turns/pipeline/office_deliverables_port.hpp"

#include "execution/compilers/deliverables/executive_docx_resolution.hpp"
#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"

namespace vask::turns::pipeline {
namespace {

namespace compilers = execution::compilers;
using tool_proposals::OwnerCallContext;
using tool_proposals::ResolvedToolProposal;

compilers::DeliverableResult<compilers::DeliverableEffectContext> effect_context(
    const OwnerCallContext& context) {
  return compilers::DeliverableEffectContext::make(context.turn_id, context.proposed_action_id,
                                                   context.idempotency_key);
}

ResolvedToolProposal proposal_of(compilers::ResolvedDeliverable resolved) {
  return ResolvedToolProposal{std::move(resolved.first), std::move(resolved.second)};
}

class ProductOfficeDeliverablesPort final : public tool_proposals::OfficeDeliverablesPort {
 public:
  bool accepts_effect_context(const OwnerCallContext& context) override {
    return effect_context(context).has_value();
  }

  std::expected<ResolvedToolProposal, compilers::ToolResolutionDiagnosticV1> resolve_executive_docx(
      const OwnerCallContext& context,
      const compilers::ExecutiveDocxExportRequest& request) override {
    auto bound = effect_context(context);
    if (!bound) {
      return std::unexpected(compilers::executive_docx_refusal(
          "argument_resolution", "document_request_invalid", "$"));
    }
    auto resolved = compilers::resolve_executive_docx_with_diagnostics(std::move(*bound), request);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return proposal_of(std::move(*resolved));
  }

  tool_proposals::OwnerResult<ResolvedToolProposal> resolve_financial_xlsx(
      const OwnerCallContext& context,
      const compilers::FinancialXlsxExportRequest& request) override {
    auto bound = effect_context(context);
    if (!bound) return std::unexpected(tool_proposals::OwnerRefusal::refused);
    auto resolved = compilers::resolve_financial_xlsx(std::move(*bound), request);
    if (!resolved) return std::unexpected(tool_proposals::OwnerRefusal::refused);
    return proposal_of(std::move(*resolved));
  }
};

}  // namespace

std::shared_ptr<tool_proposals::OfficeDeliverablesPort> product_office_deliverables_port() {
  return std::make_shared<ProductOfficeDeliverablesPort>();
}

}  // namespace vask::turns::pipeline
