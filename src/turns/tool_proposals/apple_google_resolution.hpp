// The Apple application, calendar and system-tool families, the Mac applications and Google
// Workspace. Each hands the model's arguments to its owner's resolver and translates the
// owner's refusal by its kind; the owner's message is never shown.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "execution/apple/calendar_requests.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

// The effect context of an Apple application call: only "apple.mail.send" with a trusted root
// carries a qualification root.
struct AppleAppsEffectContextInputs {
  OwnerCallContext owner;
  std::optional<std::string> qualification_root;
};

// Why the system-tools resolver refused: the capability is not one of its tools, or anything else.
enum class AppleSystemRefusal { unsupported_capability, invalid };

enum class MacOsAppRefusal { application_not_installed, invalid_arguments, other };

class ApplePort {
 public:
  virtual ~ApplePort() = default;
  virtual bool accepts_apps_effect_context(const AppleAppsEffectContextInputs& inputs) = 0;
  // invalid_arguments for an invalid field or arguments of another capability; refused else.
  virtual OwnerResult<ResolvedToolProposal> resolve_apple_app_arguments(
      const AppleAppsEffectContextInputs& inputs, std::string_view capability_id,
      foundation::Json arguments) = 0;
  virtual bool accepts_calendar_effect_context(const OwnerCallContext& context) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_apple_calendar_read(
      const OwnerCallContext& context, const execution::apple::AppleCalendarReadRequest& request) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_apple_calendar_create(
      const OwnerCallContext& context,
      const execution::apple::AppleCalendarCreateRequest& request) = 0;
  virtual std::expected<ResolvedToolProposal, AppleSystemRefusal> resolve_apple_system_capability(
      std::string_view capability_id, foundation::Json arguments,
      const OwnerCallContext& context) = 0;
  virtual std::expected<ResolvedToolProposal, MacOsAppRefusal> resolve_macos_app_capability(
      std::string_view capability_id, foundation::Json arguments,
      const OwnerCallContext& context) = 0;
};

class GoogleWorkspacePort {
 public:
  virtual ~GoogleWorkspacePort() = default;
  // invalid_arguments for invalid arguments; refused for a capability it does not serve.
  virtual OwnerResult<ResolvedToolProposal> resolve_google_workspace_tool(
      std::string_view capability_id, foundation::Json arguments,
      const OwnerCallContext& context) = 0;
};

// Errors, in order: NativePathUnavailable for "apple.mail.send" with a trusted root that is not
// UTF-8 text; ResolutionFailed for a refused effect context; InvalidArguments for arguments the
// resolver cannot read; ResolutionFailed for any other refusal.
std::shared_ptr<CapabilityFamilyResolver> apple_apps_family(std::shared_ptr<ApplePort> port);

// Errors, in order: ResolutionFailed for a refused effect context; InvalidArguments for an
// unreadable request; ResolutionFailed for a refusal of the calendar resolver.
std::shared_ptr<CapabilityFamilyResolver> apple_calendar_family(std::shared_ptr<ApplePort> port);

// Errors: ResolverUnavailable for a capability the resolver does not serve; InvalidArguments for
// any other refusal.
std::shared_ptr<CapabilityFamilyResolver> apple_system_tools_family(
    std::shared_ptr<ApplePort> port);

// Errors: NativeSelectionRequired for an application that is not installed; InvalidArguments
// for invalid arguments; ResolutionFailed for any other refusal.
std::shared_ptr<CapabilityFamilyResolver> mac_applications_family(std::shared_ptr<ApplePort> port);

// Errors: InvalidArguments for invalid arguments; ResolverUnavailable for any other refusal.
std::shared_ptr<CapabilityFamilyResolver> google_workspace_family(
    std::shared_ptr<GoogleWorkspacePort> port);

}  // namespace vask::turns::tool_proposals
