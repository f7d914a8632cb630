#include "turns/pipeline/apple_calendar_proposals.hpp"

#include <utility>

#include "execution/apple/calendar_resolution.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::apple::AppleEffectContext;
using execution::apple::CalendarResult;
using execution::apple::ResolvedCalendarCall;

constexpr const char* kCalendarRequestInvalid = "apple_calendar_request_invalid";

CalendarResult<AppleEffectContext> effect_context(const tool_proposals::OwnerCallContext& context) {
  return AppleEffectContext::create(context.turn_id, context.proposed_action_id,
                                    context.idempotency_key);
}

foundation::Result<tool_proposals::ResolvedToolProposal> proposal(
    CalendarResult<ResolvedCalendarCall> call) {
  if (!call) return foundation::fail(kCalendarRequestInvalid, call.error().message());
  return tool_proposals::ResolvedToolProposal{std::move(call->arguments), std::move(call->effect)};
}

}  // namespace

bool accepts_calendar_effect_context(const tool_proposals::OwnerCallContext& context) {
  return effect_context(context).has_value();
}

foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_read(
    const tool_proposals::OwnerCallContext& context,
    const execution::apple::AppleCalendarReadRequest& request, const foundation::Clock& clock,
    const platform::TimeZone& zone) {
  auto bound = effect_context(context);
  if (!bound) return foundation::fail(kCalendarRequestInvalid, bound.error().message());
  return proposal(execution::apple::resolve_apple_calendar_read(*bound, request, clock, zone));
}

foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_create(
    const tool_proposals::OwnerCallContext& context,
    const execution::apple::AppleCalendarCreateRequest& request) {
  auto bound = effect_context(context);
  if (!bound) return foundation::fail(kCalendarRequestInvalid, bound.error().message());
  return proposal(execution::apple::resolve_apple_calendar_create(*bound, request));
}

}  // namespace vask::turns::pipeline
