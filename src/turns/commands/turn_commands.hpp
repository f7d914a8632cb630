// The interface's commands that run chat turns: queue_turn (arguments sessionId, message and an
// optional explicitTagBinding) answers at once with the turn's place in its session's queue and
// reports the turn's end as the event "vask://queued-turn-finished"; submit_chat_turn (argument
// request) answers with the turn's result when the turn ends. Failures answer with the coded
// turn error.
#pragma once

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::turns::commands {

// Adds both commands; they take the managed states `runtime` (TurnRuntime), `store`
// (TurnActivityStore) and `startup` (startup::StartupStore). Errors: those of CommandTable::add.
foundation::Status register_turn_commands(desktop::CommandTable& commands);

}  // namespace vask::turns::commands
