#include "turns/pipeline/apple_calendar_port.hpp"

#include "turns/pipeline/apple_calendar_proposals.hpp"

namespace vask::turns::pipeline {

using tool_proposals::OwnerCallContext;
using tool_proposals::ResolvedToolProposal;

tool_proposals::OwnerResult<ResolvedToolProposal> AppleCalendarPort::resolve_apple_app_arguments(
    const tool_proposals::AppleAppsEffectContextInputs&, std::string_view, foundation::Json) {
  return std::unexpected(tool_proposals::OwnerRefusal::refused);
}

bool AppleCalendarPort::accepts_calendar_effect_context(const OwnerCallContext& context) {
  return pipeline::accepts_calendar_effect_context(context);
}

foundation::Result<ResolvedToolProposal> AppleCalendarPort::resolve_apple_calendar_read(
    const OwnerCallContext& context, const execution::apple::AppleCalendarReadRequest& request) {
  const foundation::SystemClock clock;
  return pipeline::resolve_apple_calendar_read(context, request, clock,
                                               platform::TimeZone::host());
}

foundation::Result<ResolvedToolProposal> AppleCalendarPort::resolve_apple_calendar_create(
    const OwnerCallContext& context, const execution::apple::AppleCalendarCreateRequest& request) {
  return pipeline::resolve_apple_calendar_create(context, request);
}

std::expected<ResolvedToolProposal, tool_proposals::AppleSystemRefusal>
AppleCalendarPort::resolve_apple_system_capability(std::string_view, foundation::Json,
                                                   const OwnerCallContext&) {
  return std::unexpected(tool_proposals::AppleSystemRefusal::unsupported_capability);
}

std::expected<ResolvedToolProposal, tool_proposals::MacOsAppRefusal>
AppleCalendarPort::resolve_macos_app_capability(std::string_view, foundation::Json,
                                                const OwnerCallContext&) {
  return std::unexpected(tool_proposals::MacOsAppRefusal::other);
}

}  // namespace vask::turns::pipeline
