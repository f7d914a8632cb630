// A store error as a turn failure: the store's code and diagnostic at the caller's stage.
#pragma once

#include <optional>
#include <string_view>

#include "data/native_data_error.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns {

// The entity kind and field of `error` are dropped.
ChatTurnError data_error(const data::NativeDataError& error, std::string_view stage,
                         std::optional<std::string_view> turn_id);

}  // namespace vask::turns
