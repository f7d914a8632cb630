// An ApplePort that serves only the calendar: its three calendar methods resolve through
// apple_calendar_proposals.hpp on the system clock and the host's zone (read at each call);
// every other Apple request is refused.
#pragma once

#include "turns/tool_proposals/apple_google_resolution.hpp"

namespace vask::turns::pipeline {

class AppleCalendarPort final : public tool_proposals::ApplePort {
 public:
  bool accepts_apps_effect_context(const tool_proposals::AppleAppsEffectContextInputs&) override {
    return true;
  }
  // Refused: the Apple applications are not served here.
  tool_proposals::OwnerResult<tool_proposals::ResolvedToolProposal> resolve_apple_app_arguments(
      const tool_proposals::AppleAppsEffectContextInputs& inputs, std::string_view capability_id,
      foundation::Json arguments) override;
  bool accepts_calendar_effect_context(const tool_proposals::OwnerCallContext& context) override;
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_read(
      const tool_proposals::OwnerCallContext& context,
      const execution::apple::AppleCalendarReadRequest& request) override;
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_create(
      const tool_proposals::OwnerCallContext& context,
      const execution::apple::AppleCalendarCreateRequest& request) override;
  // unsupported_capability: no system tool is served here.
  std::expected<tool_proposals::ResolvedToolProposal, tool_proposals::AppleSystemRefusal>
  resolve_apple_system_capability(std::string_view capability_id, foundation::Json arguments,
                                  const tool_proposals::OwnerCallContext& context) override;
  // other: no Mac application is served here.
  std::expected<tool_proposals::ResolvedToolProposal, tool_proposals::MacOsAppRefusal>
  resolve_macos_app_capability(std::string_view capability_id, foundation::Json arguments,
                               const tool_proposals::OwnerCallContext& context) override;
};

}  // namespace vask::turns::pipeline
