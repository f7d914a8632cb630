#include "turns/tool_proposals/artifact_family_resolution.hpp"

#include <utility>

#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/direct_paths.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

ToolProposalError owner_error(OwnerRefusal refusal) {
  return refusal == OwnerRefusal::invalid_arguments ? ToolProposalError::invalid_arguments()
                                                    : ToolProposalError::resolution_failed();
}

ToolProposalResult<ResolvedToolProposal> owner_outcome(OwnerResult<ResolvedToolProposal> result) {
  if (!result) return std::unexpected(owner_error(result.error()));
  return std::move(*result);
}

// The arguments with the trusted root under `key`; NativePathUnavailable without one.
ToolProposalResult<Json> rooted_arguments(Json arguments,
                                          const ToolProposalResolutionContext& context,
                                          std::string_view key) {
  if (!context.trusted_root) return std::unexpected(ToolProposalError::native_path_unavailable());
  return inject_trusted_root(std::move(arguments), context.trusted_root, key);
}

class ArtifactToolsFamily final : public CapabilityFamilyResolver {
 public:
  explicit ArtifactToolsFamily(std::shared_ptr<ArtifactToolsPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    const OwnerCallContext owner = owner_call_context(context);
    if (!port_->accepts_effect_context(owner)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    const std::string& id = proposal.capability_id;
    if (id == "artifacts.export") {
      return std::unexpected(ToolProposalError::native_selection_required(id));
    }
    if (id == "artifacts.create" || id == "code.apply_patch") {
      const bool create = id == "artifacts.create";
      auto arguments = rooted_arguments(std::move(proposal.arguments), context,
                                        create ? "destinationRoot" : "qualificationRoot");
      if (!arguments) return std::unexpected(arguments.error());
      return owner_outcome(create ? port_->resolve_artifact_create(owner, *arguments)
                                  : port_->resolve_code_patch(owner, *arguments));
    }
    const auto tool = proposal.arguments.is_object() ? proposal.arguments.find("toolId")
                                                     : proposal.arguments.end();
    const bool listing =
        proposal.arguments.is_object() && tool != proposal.arguments.end() && *tool == "system.ls";
    if (!listing) {
      auto arguments = rooted_arguments(std::move(proposal.arguments), context, "qualificationRoot");
      if (!arguments) return std::unexpected(arguments.error());
      return owner_outcome(port_->resolve_registered_tool(owner, *arguments));
    }
    if (!context.resolved_registered_listing) {
      // A workflow step names its folder itself; there is no native folder choice here.
      return std::unexpected(ToolProposalError::native_path_unavailable());
    }
    if (!context.trusted_root) return std::unexpected(ToolProposalError::native_path_unavailable());
    auto root = trusted_root_string(*context.trusted_root);
    if (!root) return std::unexpected(root.error());
    const DirectRegisteredLs& folder = *context.resolved_registered_listing;
    if (!foundation::is_valid_utf8(folder.folder.native())) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    return owner_outcome(
        port_->resolve_registered_ls(owner, *root, folder.folder.native(), folder.timeout_ms));
  }

 private:
  std::shared_ptr<ArtifactToolsPort> port_;
};

class OfficeDeliverablesFamily final : public CapabilityFamilyResolver {
 public:
  explicit OfficeDeliverablesFamily(std::shared_ptr<OfficeDeliverablesPort> port)
      : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto arguments = rooted_arguments(std::move(proposal.arguments), context, "destinationRoot");
    if (!arguments) return std::unexpected(arguments.error());
    const OwnerCallContext owner = owner_call_context(context);
    if (!port_->accepts_effect_context(owner)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    if (proposal.capability_id == "deliverables.export_executive_docx") {
      auto request = from_docx_arguments(std::move(*arguments));
      if (!request) return std::unexpected(request.error());
      auto resolved = port_->resolve_executive_docx(owner, *request);
      if (!resolved) {
        return std::unexpected(ToolProposalError::deliverable_resolution_failed(resolved.error()));
      }
      return std::move(*resolved);
    }
    auto request = from_arguments<execution::compilers::FinancialXlsxExportRequest>(
        std::move(*arguments));
    if (!request) return std::unexpected(request.error());
    auto resolved = port_->resolve_financial_xlsx(owner, *request);
    if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
    return std::move(*resolved);
  }

 private:
  std::shared_ptr<OfficeDeliverablesPort> port_;
};

}  // namespace

OwnerCallContext owner_call_context(const ToolProposalResolutionContext& context) {
  return {context.turn_id, context.proposed_action_id, context.idempotency_key};
}

std::shared_ptr<CapabilityFamilyResolver> artifact_tools_family(
    std::shared_ptr<ArtifactToolsPort> port) {
  return std::make_shared<ArtifactToolsFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> office_deliverables_family(
    std::shared_ptr<OfficeDeliverablesPort> port) {
  return std::make_shared<OfficeDeliverablesFamily>(std::move(port));
}

}  // namespace vask::turns::tool_proposals
