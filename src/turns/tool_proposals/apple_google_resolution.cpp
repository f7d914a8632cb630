#include "turns/tool_proposals/apple_google_resolution.hpp"

#include <utility>

#include "turns/tool_proposals/direct_paths.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using execution::apple::AppleCalendarCreateRequest;
using execution::apple::AppleCalendarReadRequest;

class AppleAppsFamily final : public CapabilityFamilyResolver {
 public:
  explicit AppleAppsFamily(std::shared_ptr<ApplePort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    AppleAppsEffectContextInputs inputs{owner_call_context(context), std::nullopt};
    if (proposal.capability_id == "apple.mail.send" && context.trusted_root) {
      auto root = trusted_root_string(*context.trusted_root);
      if (!root) return std::unexpected(root.error());
      inputs.qualification_root = std::move(*root);
    }
    if (!port_->accepts_apps_effect_context(inputs)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    auto resolved = port_->resolve_apple_app_arguments(inputs, proposal.capability_id,
                                                       std::move(proposal.arguments));
    if (resolved) return std::move(*resolved);
    return std::unexpected(resolved.error() == OwnerRefusal::invalid_arguments
                               ? ToolProposalError::invalid_arguments()
                               : ToolProposalError::resolution_failed());
  }

 private:
  std::shared_ptr<ApplePort> port_;
};

class AppleCalendarFamily final : public CapabilityFamilyResolver {
 public:
  explicit AppleCalendarFamily(std::shared_ptr<ApplePort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    const OwnerCallContext owner = owner_call_context(context);
    if (!port_->accepts_calendar_effect_context(owner)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    if (proposal.capability_id == "apple.calendar.read") {
      return run<AppleCalendarReadRequest>(
          std::move(proposal.arguments), [&](const auto& request) {
            return port_->resolve_apple_calendar_read(owner, request);
          });
    }
    return run<AppleCalendarCreateRequest>(
        std::move(proposal.arguments),
        [&](const auto& request) { return port_->resolve_apple_calendar_create(owner, request); });
  }

 private:
  template <class Request, class Resolve>
  static ToolProposalResult<ResolvedToolProposal> run(foundation::Json arguments,
                                                      Resolve&& resolve) {
    auto request = from_arguments<Request>(std::move(arguments));
    if (!request) return std::unexpected(request.error());
    auto resolved = resolve(*request);
    if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
    return std::move(*resolved);
  }

 private:
  std::shared_ptr<ApplePort> port_;
};

class AppleSystemToolsFamily final : public CapabilityFamilyResolver {
 public:
  explicit AppleSystemToolsFamily(std::shared_ptr<ApplePort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto resolved = port_->resolve_apple_system_capability(
        proposal.capability_id, std::move(proposal.arguments), owner_call_context(context));
    if (resolved) return std::move(*resolved);
    if (resolved.error() == AppleSystemRefusal::unsupported_capability) {
      return std::unexpected(ToolProposalError::resolver_unavailable(proposal.capability_id));
    }
    return std::unexpected(ToolProposalError::invalid_arguments());
  }

 private:
  std::shared_ptr<ApplePort> port_;
};

class MacApplicationsFamily final : public CapabilityFamilyResolver {
 public:
  explicit MacApplicationsFamily(std::shared_ptr<ApplePort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto resolved = port_->resolve_macos_app_capability(
        proposal.capability_id, std::move(proposal.arguments), owner_call_context(context));
    if (resolved) return std::move(*resolved);
    switch (resolved.error()) {
      case MacOsAppRefusal::application_not_installed:
        return std::unexpected(
            ToolProposalError::native_selection_required(proposal.capability_id));
      case MacOsAppRefusal::invalid_arguments:
        return std::unexpected(ToolProposalError::invalid_arguments());
      case MacOsAppRefusal::other: break;
    }
    return std::unexpected(ToolProposalError::resolution_failed());
  }

 private:
  std::shared_ptr<ApplePort> port_;
};

class GoogleWorkspaceFamily final : public CapabilityFamilyResolver {
 public:
  explicit GoogleWorkspaceFamily(std::shared_ptr<GoogleWorkspacePort> port)
      : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto resolved = port_->resolve_google_workspace_tool(
        proposal.capability_id, std::move(proposal.arguments), owner_call_context(context));
    if (resolved) return std::move(*resolved);
    if (resolved.error() == OwnerRefusal::invalid_arguments) {
      return std::unexpected(ToolProposalError::invalid_arguments());
    }
    return std::unexpected(ToolProposalError::resolver_unavailable(proposal.capability_id));
  }

 private:
  std::shared_ptr<GoogleWorkspacePort> port_;
};

}  // namespace

std::shared_ptr<CapabilityFamilyResolver> apple_apps_family(std::shared_ptr<ApplePort> port) {
  return std::make_shared<AppleAppsFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> apple_calendar_family(std::shared_ptr<ApplePort> port) {
  return std::make_shared<AppleCalendarFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> apple_system_tools_family(
    std::shared_ptr<ApplePort> port) {
  return std::make_shared<AppleSystemToolsFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> mac_applications_family(std::shared_ptr<ApplePort> port) {
  return std::make_shared<MacApplicationsFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> google_workspace_family(
    std::shared_ptr<GoogleWorkspacePort> port) {
  return std::make_shared<GoogleWorkspaceFamily>(std::move(port));
}

}  // namespace vask::turns::tool_proposals
