#include "turns/runtime/turn_identifiers.hpp"

#include "foundation/digest.hpp"

namespace vask::turns::runtime {
namespace {

std::string digest_prefix(std::string_view first, std::string_view second) {
  std::string input(first);
  input.push_back('\0');
  input.append(second);
  return foundation::sha256_hex(input).substr(0, 32);
}

std::string_view computer_use_code(computer_use::ComputerUseError::Kind kind) {
  using Kind = computer_use::ComputerUseError::Kind;
  switch (kind) {
    case Kind::accessibility_required: return "turn_computer_accessibility_required";
    case Kind::stale_reference:
    case Kind::surface_changed: return "turn_computer_reference_stale";
    case Kind::target_unavailable: return "turn_computer_target_unavailable";
    case Kind::focus_unavailable: return "turn_computer_focus_unavailable";
    case Kind::secure_field: return "turn_computer_secure_field";
    case Kind::postcondition_failed: return "turn_computer_postcondition_failed";
    case Kind::invalid_request:
    case Kind::no_observation:
    case Kind::driver_failed: break;
  }
  return "turn_computer_execution_failed";
}

}  // namespace

std::string message_id(std::string_view turn_id, std::string_view role) {
  return "message_" + digest_prefix(turn_id, role) + "_" + std::string(role);
}

std::string child_operation_id(std::string_view operation_id, std::string_view suffix) {
  return "turn_" + digest_prefix(operation_id, suffix) + "_" + std::string(suffix);
}

ChatTurnError computer_use_error(const computer_use::ComputerUseError& error,
                                 std::optional<std::string_view> turn_id) {
  return ChatTurnError::make(computer_use_code(error.kind), "computer_use", turn_id,
                             error.message());
}

}  // namespace vask::turns::runtime
