// Stable identifiers a turn derives from its own ids, so that a repeated turn writes the same
// messages and operations again, and the turn errors of two neighbouring error families.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "computer_use/computer_use_error.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::runtime {

// "message_" + the first 32 hex digits of SHA-256(turn_id NUL role) + "_" + role.
std::string message_id(std::string_view turn_id, std::string_view role);

// "turn_" + the first 32 hex digits of SHA-256(operation_id NUL suffix) + "_" + suffix.
std::string child_operation_id(std::string_view operation_id, std::string_view suffix);

// The failure at stage "computer_use", coded by the error's kind, with the error's text.
ChatTurnError computer_use_error(const computer_use::ComputerUseError& error,
                                 std::optional<std::string_view> turn_id);

}  // namespace vask::turns::runtime
