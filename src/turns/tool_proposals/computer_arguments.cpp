#include "turns/tool_proposals/computer_arguments.hpp"

#include "foundation/record_enum.hpp"

namespace vask::turns::tool_proposals {
namespace {

template <class E>
ToolProposalResult<E> parse_name(std::string_view text) {
  if (const std::optional<E> value = foundation::find_enum<E>(text)) return *value;
  return std::unexpected(ToolProposalError::invalid_arguments());
}

}  // namespace

ToolProposalResult<computer_use::ComputerKey> parse_computer_key(std::string_view text) {
  return parse_name<computer_use::ComputerKey>(text);
}

ToolProposalResult<computer_use::ScrollDirection> parse_scroll_direction(std::string_view text) {
  return parse_name<computer_use::ScrollDirection>(text);
}

ToolProposalResult<computer_use::ComputerMenuCommand> parse_computer_menu_command(
    std::string_view text) {
  return parse_name<computer_use::ComputerMenuCommand>(text);
}

}  // namespace vask::turns::tool_proposals
