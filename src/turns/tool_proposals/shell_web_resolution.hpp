// The families that need neither the store nor the chat session: terminal commands, read-only
// diagnostics, the public web and the visible browser. Each hands the model's arguments to the
// resolver of the subsystem that owns the capability and translates its failure; the owner's
// message is never shown.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;
  virtual foundation::Result<ResolvedToolProposal> resolve_terminal_exec(
      foundation::Json arguments, const OwnerCallContext& context) = 0;
};

class DiagnosticsPort {
 public:
  virtual ~DiagnosticsPort() = default;
  // Takes no model input and cannot fail.
  virtual ResolvedToolProposal resolve_diagnostics(const OwnerCallContext& context) = 0;
};

class PublicWebPort {
 public:
  virtual ~PublicWebPort() = default;
  virtual foundation::Result<execution::arguments::ResolvedExecutionArguments>
  public_retrieval_arguments(std::string_view query, std::optional<std::uint64_t> max_results) = 0;
  virtual foundation::Result<execution::effects::EffectDescriptorV0> public_retrieval_effect(
      const execution::arguments::ResolvedExecutionArguments& arguments,
      const OwnerCallContext& context) = 0;
  // The research arguments of `plan`, decoded and normalised: invalid_arguments when the plan
  // does not decode or normalisation refuses it; refused for any other failure.
  virtual OwnerResult<execution::arguments::ResolvedExecutionArguments> public_research_arguments(
      const foundation::Json& plan) = 0;
  virtual foundation::Result<execution::effects::EffectDescriptorV0> public_research_effect(
      const execution::arguments::ResolvedExecutionArguments& arguments,
      const OwnerCallContext& context) = 0;
};

class VisibleBrowserNavigationPort {
 public:
  virtual ~VisibleBrowserNavigationPort() = default;
  virtual foundation::Result<execution::arguments::ResolvedExecutionArguments>
  visible_browser_arguments(std::string_view url) = 0;
  virtual foundation::Result<execution::effects::EffectDescriptorV0> visible_browser_effect(
      const execution::arguments::ResolvedExecutionArguments& arguments,
      const OwnerCallContext& context) = 0;
};

enum class BrowserDomRefusal { no_visible_session, stale_reference, other };

// The visible browser manager; connected only where one runs (never on the workflow path).
class BrowserDomPort {
 public:
  virtual ~BrowserDomPort() = default;
  virtual std::expected<ResolvedToolProposal, BrowserDomRefusal> resolve_browser_dom_capability(
      const std::filesystem::path& artifact_state_root, std::string_view capability_id,
      foundation::Json arguments, const OwnerCallContext& context) = 0;
};

// Errors: InvalidArguments for any refusal of the terminal resolver.
std::shared_ptr<CapabilityFamilyResolver> shell_command_family(std::shared_ptr<TerminalPort> port);

// Errors: InvalidArguments unless the arguments are exactly the empty object.
std::shared_ptr<CapabilityFamilyResolver> diagnostics_family(std::shared_ptr<DiagnosticsPort> port);

// Retrieval: InvalidArguments for a blank `query` (a `maxResults` that is not a non-negative
// integer means no limit); ResolutionFailed for a refused binding or effect. Research:
// InvalidArguments without `plan` or for a plan that does not decode; ResolutionFailed for a
// refused binding or effect.
std::shared_ptr<CapabilityFamilyResolver> public_web_family(std::shared_ptr<PublicWebPort> port);

// Errors: InvalidArguments for a blank `url`; ResolutionFailed for a refused binding or effect.
std::shared_ptr<CapabilityFamilyResolver> browser_navigation_family(
    std::shared_ptr<VisibleBrowserNavigationPort> port);

// Errors: BrowserRequired without a visible browser session; BrowserDomReferenceStale for a
// stale element reference; ResolutionFailed for any other refusal.
std::shared_ptr<CapabilityFamilyResolver> browser_dom_family(std::shared_ptr<BrowserDomPort> port);

}  // namespace vask::turns::tool_proposals
