// The artifact tools (create, export, apply a patch, run a registered command) and the office
// deliverables. A trusted root is written into the arguments under the capability's root key
// before they are read, and a root the model wrote is refused. Without a trusted root (a
// workflow step) a capability that writes under a root is refused rather than trusting the root
// the arguments carry, and an export always needs the user's native selection.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

struct OwnerCallContext {
  std::string turn_id;
  std::string proposed_action_id;
  std::string idempotency_key;
};

// The turn id, proposed action id and idempotency key of `context`, copied.
OwnerCallContext owner_call_context(const ToolProposalResolutionContext& context);

// Why an owner's resolver refused: the arguments did not read as its request, or anything else.
enum class OwnerRefusal { invalid_arguments, refused };

template <class T>
using OwnerResult = std::expected<T, OwnerRefusal>;

// The artifact tools' resolvers. Each reads its own request from the arguments.
class ArtifactToolsPort {
 public:
  virtual ~ArtifactToolsPort() = default;
  virtual bool accepts_effect_context(const OwnerCallContext& context) = 0;
  virtual OwnerResult<ResolvedToolProposal> resolve_artifact_create(
      const OwnerCallContext& context, const foundation::Json& arguments) = 0;
  virtual OwnerResult<ResolvedToolProposal> resolve_code_patch(
      const OwnerCallContext& context, const foundation::Json& arguments) = 0;
  virtual OwnerResult<ResolvedToolProposal> resolve_registered_tool(
      const OwnerCallContext& context, const foundation::Json& arguments) = 0;
  virtual OwnerResult<ResolvedToolProposal> resolve_registered_ls(
      const OwnerCallContext& context, const std::string& trusted_root, const std::string& folder,
      std::uint64_t timeout_ms) = 0;
};

// The office deliverables' resolvers, given the requests read here.
class OfficeDeliverablesPort {
 public:
  virtual ~OfficeDeliverablesPort() = default;
  virtual bool accepts_effect_context(const OwnerCallContext& context) = 0;
  virtual std::expected<ResolvedToolProposal, ToolResolutionDiagnosticV1> resolve_executive_docx(
      const OwnerCallContext& context,
      const execution::compilers::ExecutiveDocxExportRequest& request) = 0;
  virtual OwnerResult<ResolvedToolProposal> resolve_financial_xlsx(
      const OwnerCallContext& context,
      const execution::compilers::FinancialXlsxExportRequest& request) = 0;
};

// Errors, in order: ResolutionFailed for a refused effect context; NativeSelectionRequired for
// "artifacts.export"; NativePathUnavailable without a trusted root; the root injection's errors
// (InvalidArguments for a model-written root); for a registered "system.ls" the listing's
// errors and ResolutionFailed for a folder that is not UTF-8; InvalidArguments for arguments the
// resolver cannot read; ResolutionFailed for any other refusal.
std::shared_ptr<CapabilityFamilyResolver> artifact_tools_family(
    std::shared_ptr<ArtifactToolsPort> port);

// Errors, in order: NativePathUnavailable without a trusted root; the root injection's errors;
// ResolutionFailed for a refused effect context; InvalidArguments for an unreadable request;
// DeliverableResolutionFailed with the Word resolver's diagnostic; ResolutionFailed for a
// refused workbook.
std::shared_ptr<CapabilityFamilyResolver> office_deliverables_family(
    std::shared_ptr<OfficeDeliverablesPort> port);

}  // namespace vask::turns::tool_proposals
