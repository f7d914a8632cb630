// The bookkeeping of the turn entry around its pipeline: the start and end activity records, and
// the closing every failed turn goes through (what the turn completed, a delivery receipt saying
// how it ended, and "turn.delivery_terminal_closed").
#pragma once

#include <chrono>
#include <expected>
#include <memory>

#include "launch/activity_logger.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::runtime {

// Merges the collections' completed effects and the structural reductions of their
// reconstruction receipts into `error`.
ChatTurnError attach_turn_collections(ChatTurnError error, const TurnCollections& collections);

// Attaches the collections again, then a delivery receipt unless the error carries one: salvaged
// for the first completed effect's capability, else "turn.explanation" explained_stop (the model
// may still explain) or static_fallback (it may not); records "turn.delivery_terminal_closed".
ChatTurnError close_turn_failure(ChatTurnError error, const TurnCollections& collections,
                                 const std::shared_ptr<launch::ActivityLogger>& logger);

// "turn.started": digests of the turn id, the session id and the explicit-tag binding.
void record_turn_started(const std::shared_ptr<launch::ActivityLogger>& logger,
                         const SubmitChatTurnRequest& request);

// The tagged tool path's cleanup stage, then "turn.completed" or "turn.failed".
void record_turn_ended(const std::shared_ptr<launch::ActivityLogger>& logger,
                       const SubmitChatTurnRequest& request,
                       const std::expected<ChatTurnResult, ChatTurnError>& outcome,
                       std::chrono::steady_clock::time_point started);

// Whole milliseconds since `started`, saturating.
std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point started);

}  // namespace vask::turns::runtime
