// Errors that reach the turn commands from outside the turn engine, the session queue and the
// store's activity record, turned into coded turn errors.
#pragma once

#include <optional>
#include <string_view>

#include "data/native_data_error.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/turn_queue_receipts.hpp"

namespace vask::turns::commands {

// The queue error's code as code and message, stage "queue", the turn id when given.
ChatTurnError queue_command_error(TurnQueueError error, std::optional<std::string_view> turn_id);

// The data error's code, stage "activity", the turn id, the data error's diagnostic as message;
// its entity kind and field are dropped.
ChatTurnError activity_tracking_error(data::NativeDataError error, std::string_view turn_id);

}  // namespace vask::turns::commands
