#include "data/enumerations.hpp"

namespace vask::data {

std::expected<MessageRole, NativeDataError> parse_message_role(std::string_view stored) {
  return parse_stored_enumeration<MessageRole>(stored, "chat_message", "role");
}

std::expected<ConnectionKind, NativeDataError> parse_connection_kind(std::string_view stored) {
  return parse_stored_enumeration<ConnectionKind>(stored, "connection", "kind");
}

std::expected<ConnectionState, NativeDataError> parse_connection_state(std::string_view stored) {
  return parse_stored_enumeration<ConnectionState>(stored, "connection", "connectionState");
}

std::expected<ProjectDataPolicy, NativeDataError> parse_project_data_policy(
    std::string_view stored) {
  return parse_stored_enumeration<ProjectDataPolicy>(stored, "project", "dataPolicy");
}

}  // namespace vask::data
