#include "turns/tool_proposals/shell_web_resolution.hpp"

#include <utility>

namespace vask::turns::tool_proposals {
namespace {

using execution::arguments::ResolvedExecutionArguments;
using foundation::Json;

class ShellCommandFamily final : public CapabilityFamilyResolver {
 public:
  explicit ShellCommandFamily(std::shared_ptr<TerminalPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto resolved =
        port_->resolve_terminal_exec(std::move(proposal.arguments), owner_call_context(context));
    if (!resolved) return std::unexpected(ToolProposalError::invalid_arguments());
    return std::move(*resolved);
  }

 private:
  std::shared_ptr<TerminalPort> port_;
};

class DiagnosticsFamily final : public CapabilityFamilyResolver {
 public:
  explicit DiagnosticsFamily(std::shared_ptr<DiagnosticsPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    if (!proposal.arguments.is_object() || !proposal.arguments.empty()) {
      return std::unexpected(ToolProposalError::invalid_arguments());
    }
    return port_->resolve_diagnostics(owner_call_context(context));
  }

 private:
  std::shared_ptr<DiagnosticsPort> port_;
};

// A non-negative integer `maxResults`; anything else means no limit.
std::optional<std::uint64_t> result_limit(const Json& arguments) {
  const auto found = arguments.find("maxResults");
  if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  const auto value = found->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

// The resolved arguments with the effect the owner builds for them.
template <class Effect>
ToolProposalResult<ResolvedToolProposal> with_effect(ResolvedExecutionArguments arguments,
                                                     Effect&& effect) {
  auto built = effect(arguments);
  if (!built) return std::unexpected(ToolProposalError::resolution_failed());
  return ResolvedToolProposal{std::move(arguments), std::move(*built)};
}

class PublicWebFamily final : public CapabilityFamilyResolver {
 public:
  explicit PublicWebFamily(std::shared_ptr<PublicWebPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    const OwnerCallContext owner = owner_call_context(context);
    if (proposal.capability_id == "web.public.retrieve") {
      auto query = required_string(proposal.arguments, "query");
      if (!query) return std::unexpected(query.error());
      auto arguments = port_->public_retrieval_arguments(*query, result_limit(proposal.arguments));
      if (!arguments) return std::unexpected(ToolProposalError::resolution_failed());
      return with_effect(std::move(*arguments), [&](const auto& resolved) {
        return port_->public_retrieval_effect(resolved, owner);
      });
    }
    const auto plan = proposal.arguments.is_object() ? proposal.arguments.find("plan")
                                                     : proposal.arguments.end();
    if (plan == proposal.arguments.end()) {
      return std::unexpected(ToolProposalError::invalid_arguments());
    }
    auto arguments = port_->public_research_arguments(*plan);
    if (!arguments) {
      return std::unexpected(arguments.error() == OwnerRefusal::invalid_arguments
                                 ? ToolProposalError::invalid_arguments()
                                 : ToolProposalError::resolution_failed());
    }
    return with_effect(std::move(*arguments), [&](const auto& resolved) {
      return port_->public_research_effect(resolved, owner);
    });
  }

 private:
  std::shared_ptr<PublicWebPort> port_;
};

class BrowserNavigationFamily final : public CapabilityFamilyResolver {
 public:
  explicit BrowserNavigationFamily(std::shared_ptr<VisibleBrowserNavigationPort> port)
      : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto url = required_string(proposal.arguments, "url");
    if (!url) return std::unexpected(url.error());
    auto arguments = port_->visible_browser_arguments(*url);
    if (!arguments) return std::unexpected(ToolProposalError::resolution_failed());
    const OwnerCallContext owner = owner_call_context(context);
    return with_effect(std::move(*arguments), [&](const auto& resolved) {
      return port_->visible_browser_effect(resolved, owner);
    });
  }

 private:
  std::shared_ptr<VisibleBrowserNavigationPort> port_;
};

class BrowserDomFamily final : public CapabilityFamilyResolver {
 public:
  explicit BrowserDomFamily(std::shared_ptr<BrowserDomPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto resolved = port_->resolve_browser_dom_capability(
        context.artifact_state_root, proposal.capability_id, std::move(proposal.arguments),
        owner_call_context(context));
    if (resolved) return std::move(*resolved);
    switch (resolved.error()) {
      case BrowserDomRefusal::no_visible_session:
        return std::unexpected(ToolProposalError::browser_required());
      case BrowserDomRefusal::stale_reference:
        return std::unexpected(ToolProposalError::browser_dom_reference_stale());
      case BrowserDomRefusal::other: break;
    }
    return std::unexpected(ToolProposalError::resolution_failed());
  }

 private:
  std::shared_ptr<BrowserDomPort> port_;
};

}  // namespace

std::shared_ptr<CapabilityFamilyResolver> shell_command_family(std::shared_ptr<TerminalPort> port) {
  return std::make_shared<ShellCommandFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> diagnostics_family(std::shared_ptr<DiagnosticsPort> port) {
  return std::make_shared<DiagnosticsFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> public_web_family(std::shared_ptr<PublicWebPort> port) {
  return std::make_shared<PublicWebFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> browser_navigation_family(
    std::shared_ptr<VisibleBrowserNavigationPort> port) {
  return std::make_shared<BrowserNavigationFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> browser_dom_family(std::shared_ptr<BrowserDomPort> port) {
  return std::make_shared<BrowserDomFamily>(std::move(port));
}

}  // namespace vask::turns::tool_proposals
