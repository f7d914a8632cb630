// The product's answer to the Apple families of tool proposals: Apple-app calls go to the
// Apple-app resolver, calendar calls to the calendar resolver on the system clock and the host's
// zone (read at each call); the system tools and Mac applications refuse, since their resolvers
// are not part of this build.
//
// Thread safety: keeps no state; any thread may call it.
#pragma once

#include <expected>
#include <string_view>

#include "execution/apple/calendar_requests.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/apple_google_resolution.hpp"

namespace vask::turns::pipeline {

class ProductApplePort final : public tool_proposals::ApplePort {
 public:
  // Whether the action's identifiers and its qualification root (when given) make an effect
  // context: a root must be an existing directory that is not itself a link.
  bool accepts_apps_effect_context(
      const tool_proposals::AppleAppsEffectContextInputs& inputs) override;

  // The resolved call, or invalid_arguments for an invalid field or arguments that do not match
  // the capability; refused for every other refusal (a limit, a send without root, ...).
  tool_proposals::OwnerResult<tool_proposals::ResolvedToolProposal> resolve_apple_app_arguments(
      const tool_proposals::AppleAppsEffectContextInputs& inputs, std::string_view capability_id,
      foundation::Json arguments) override;

  // Whether the action's identifiers can bind a calendar call.
  bool accepts_calendar_effect_context(const tool_proposals::OwnerCallContext& context) override;
  // Errors: "apple_calendar_request_invalid" with the calendar error's text.
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_read(
      const tool_proposals::OwnerCallContext& context,
      const execution::apple::AppleCalendarReadRequest& request) override;
  // Errors: "apple_calendar_request_invalid" with the calendar error's text.
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_create(
      const tool_proposals::OwnerCallContext& context,
      const execution::apple::AppleCalendarCreateRequest& request) override;

  // Refuses with unsupported_capability: no system tool is served by this build.
  std::expected<tool_proposals::ResolvedToolProposal, tool_proposals::AppleSystemRefusal>
  resolve_apple_system_capability(std::string_view capability_id, foundation::Json arguments,
                                  const tool_proposals::OwnerCallContext& context) override;

  // Refuses with other: no Mac application is served by this build.
  std::expected<tool_proposals::ResolvedToolProposal, tool_proposals::MacOsAppRefusal>
  resolve_macos_app_capability(std::string_view capability_id, foundation::Json arguments,
                               const tool_proposals::OwnerCallContext& context) override;
};

}  // namespace vask::turns::pipeline
