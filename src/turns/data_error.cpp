#include "turns/data_error.hpp"

namespace vask::turns {

ChatTurnError data_error(const data::NativeDataError& error, std::string_view stage,
                         std::optional<std::string_view> turn_id) {
  return ChatTurnError::make(error.code, stage, turn_id, error.diagnostic);
}

}  // namespace vask::turns
