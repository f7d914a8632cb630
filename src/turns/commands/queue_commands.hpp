// The interface's commands on a session's queue: clear_queue and cancel_active_turn (argument
// sessionId) and steer_active_turn (arguments sessionId and steerText). Each answers with its
// receipt, or with the queue error as a coded turn error (stage "queue", no turn id).
#pragma once

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::turns::commands {

// Adds the three commands; they take the managed state `runtime` (a TurnRuntime).
// Errors: those of CommandTable::add.
foundation::Status register_queue_commands(desktop::CommandTable& commands);

}  // namespace vask::turns::commands
