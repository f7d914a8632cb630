// The last gate before a turn acts: the plan's bound availability snapshot must still fit the plan,
// every required capability must be usable and, for a cloud answer, the content provider must be
// reachable. Each required capability and a cloud content provider leave one activity event that
// names the turn only by its digest.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "foundation/clock.hpp"
#include "launch/activity_logger.hpp"
#include "routing/turn_plan.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::pipeline {

// Logs "turn.capability_preflight" for every record, then refuses at stage
// "capability_preflight", with the user's action required: "required_capability_unavailable" for
// a snapshot that no longer fits or the first unusable record without a code of its own, the
// record's code otherwise; "required_capability_evidence_unavailable" when the snapshot cannot
// be digested or an event cannot be recorded; "required_capability_provider_unavailable",
// "required_capability_network_unavailable" or "required_capability_policy_denied" for a cloud
// content provider that cannot answer (after "turn.content_model_preflight").
std::expected<void, ChatTurnError> preflight_required_capabilities(
    const std::shared_ptr<launch::ActivityLogger>& logger, const routing::TurnPlan& plan,
    std::string_view turn_id, const foundation::Clock& clock);

}  // namespace vask::turns::pipeline
