#include "turns/commands/turn_command_errors.hpp"

#include "foundation/record_enum.hpp"

namespace vask::turns::commands {

ChatTurnError queue_command_error(TurnQueueError error, std::optional<std::string_view> turn_id) {
  const std::string_view code = foundation::enum_text(error);
  return ChatTurnError::make(code, "queue", turn_id, code);
}

ChatTurnError activity_tracking_error(data::NativeDataError error, std::string_view turn_id) {
  return ChatTurnError::make(error.code, "activity", turn_id, error.diagnostic);
}

}  // namespace vask::turns::commands
