// The proposal side of the calendar capabilities: a model's calendar request becomes the bound
// arguments and effect of one call, resolved against the clock and zone given.
#pragma once

#include "execution/apple/calendar_requests.hpp"
#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "platform/time_zone.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::pipeline {

// Whether the turn id, proposed action id and idempotency key can bind a calendar call (each at
// most 512 bytes, not blank, without control characters).
bool accepts_calendar_effect_context(const tool_proposals::OwnerCallContext& context);

// The resolved read; relative windows are taken from `clock` in `zone`. Errors: code
// "apple_calendar_request_invalid" with the calendar error's text.
foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_read(
    const tool_proposals::OwnerCallContext& context,
    const execution::apple::AppleCalendarReadRequest& request, const foundation::Clock& clock,
    const platform::TimeZone& zone);

// The resolved create. Errors: code "apple_calendar_request_invalid" with the calendar error's
// text.
foundation::Result<tool_proposals::ResolvedToolProposal> resolve_apple_calendar_create(
    const tool_proposals::OwnerCallContext& context,
    const execution::apple::AppleCalendarCreateRequest& request);

}  // namespace vask::turns::pipeline
