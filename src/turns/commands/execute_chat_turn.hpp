// The body shared by queued and submitted chat turns: keeps the turn's activity record in step,
// reads the setup state and hands the turn to the turn runtime; and the submitted road, which
// claims the session's active slot for the length of one turn.
#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "startup/startup_store.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/commands/turn_activity.hpp"
#include "turns/commands/turn_runtime.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::commands {

using TurnOutcome = std::expected<ChatTurnResult, ChatTurnError>;

// Runs one turn on the calling thread and blocks until it ends. A request the runtime refuses is
// handed to it for closing without touching the activity store. A turn id whose record is
// already completed keeps its record untouched and gets the runtime's replayed answer. Errors:
// the activity store's errors at stage "activity" (the turn does not run),
// "turn_setup_state_unavailable" at stage "preflight", or the turn's own error. Failures to
// record failed, verifying or completed never change the outcome.
TurnOutcome execute_chat_turn_owned(TurnRuntime& runtime, TurnActivityStore& activities,
                                    const startup::StartupStore& startup,
                                    SubmitChatTurnRequest request, ActiveTurnControl control);

// Receives the outcome of a started turn, once.
using TurnOutcomeSink = std::move_only_function<void(TurnOutcome)>;

// Claims the session's active slot and returns at once; a thread of the turn's own runs
// execute_chat_turn_owned, releases the slot (a release error is ignored), lets go of `runtime`,
// `activities` and `startup`, and only then hands the outcome to `done`. The thread counts among
// the turn threads that the session queue's close() waits for. A busy session, an invalid id or a
// closed queue gives `done` the queue's error at stage "queue" on the calling thread, and nothing
// runs. A turn body that ends by an exception, or a thread that cannot be started, records the
// activity failed and gives "turn_runtime_join_failed" at stage "runtime".
void start_chat_turn_owned(std::shared_ptr<TurnRuntime> runtime,
                           std::shared_ptr<TurnActivityStore> activities,
                           std::shared_ptr<const startup::StartupStore> startup,
                           SubmitChatTurnRequest request, TurnOutcomeSink done);

}  // namespace vask::turns::commands
