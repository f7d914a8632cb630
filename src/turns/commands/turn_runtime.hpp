// The turn runtime as the turn commands see it: the one session queue of the process, the
// validation of a request before it is queued, and the synchronous run of one turn. The runtime
// itself (routing, models, execution, the turn's commit) lives behind this interface.
#pragma once

#include <expected>

#include "startup/setup_state.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/session_queue.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::commands {

class TurnRuntime {
 public:
  virtual ~TurnRuntime() = default;

  // The per-session queue; lives as long as the runtime.
  virtual SequentialTaskQueue& session_queue() = 0;

  // Checks the request's identifiers, prompt, attachments and bindings. Returns nothing, or the
  // refusal as a ChatTurnError with stage "preflight". Never blocks.
  virtual std::expected<void, ChatTurnError> validate_request(
      const SubmitChatTurnRequest& request) const = 0;

  // Runs one chat turn on the calling thread, watching the control's cancellation (a cancelled
  // turn fails with "turn_cancelled") and draining its steering texts, and commits it. A turn id
  // that was committed before is answered with the committed result, replayed. Returns the
  // result, or the turn's error (closed with a delivery receipt). Blocks for the whole turn.
  virtual std::expected<ChatTurnResult, ChatTurnError> submit_with_control(
      const startup::RuntimeSetupState& setup, SubmitChatTurnRequest request,
      ActiveTurnControl& control) = 0;
};

}  // namespace vask::turns::commands
