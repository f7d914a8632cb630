// The event that reports the end of a queued turn to every window, with the turn's result or its
// coded error.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::commands {

inline constexpr std::string_view kQueuedTurnFinishedEvent = "vask://queued-turn-finished";

// A completed turn: schemaVersion 1, status "completed", the session of the result's user
// message, the result's turn id and the result's JSON value. A failed turn: schemaVersion 1,
// status "failed", the queued request's session id, turn id, prompt and explicit tag binding
// (null when none) and the error's JSON value.
foundation::Json queued_turn_finished_payload(
    const SubmitChatTurnRequest& queued,
    const std::expected<ChatTurnResult, ChatTurnError>& outcome);

}  // namespace vask::turns::commands
