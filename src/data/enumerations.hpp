// The enumerations the store keeps as text, each with its one text table, and the parsers that
// turn a stored text back into a value. A text the store does not write is corrupt data.
#pragma once

#include <array>
#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data {

enum class MessageRole { user, assistant, system, tool };

constexpr auto enum_texts(MessageRole) {
  using enum MessageRole;
  return std::to_array<foundation::EnumText<MessageRole>>(
      {{user, "user"}, {assistant, "assistant"}, {system, "system"}, {tool, "tool"}});
}

enum class ConnectionKind { apple, mcp, connector, channel };

constexpr auto enum_texts(ConnectionKind) {
  using enum ConnectionKind;
  return std::to_array<foundation::EnumText<ConnectionKind>>(
      {{apple, "apple"}, {mcp, "mcp"}, {connector, "connector"}, {channel, "channel"}});
}

enum class ConnectionState { configured, connected, degraded, expired, unavailable, disconnected };

constexpr auto enum_texts(ConnectionState) {
  using enum ConnectionState;
  return std::to_array<foundation::EnumText<ConnectionState>>({{configured, "configured"},
                                                               {connected, "connected"},
                                                               {degraded, "degraded"},
                                                               {expired, "expired"},
                                                               {unavailable, "unavailable"},
                                                               {disconnected, "disconnected"}});
}

enum class ProjectDataPolicy { local_only, cloud_permitted };

constexpr auto enum_texts(ProjectDataPolicy) {
  using enum ProjectDataPolicy;
  return std::to_array<foundation::EnumText<ProjectDataPolicy>>(
      {{local_only, "local_only"}, {cloud_permitted, "cloud_permitted"}});
}

// The value whose text equals `stored` byte for byte (no trimming, no case folding); otherwise
// NativeDataError::corrupt(entity_kind, field).
template <foundation::TextEnum E>
std::expected<E, NativeDataError> parse_stored_enumeration(std::string_view stored,
                                                           std::string_view entity_kind,
                                                           std::string_view field) {
  if (const auto value = foundation::find_enum<E>(stored)) return *value;
  return std::unexpected(NativeDataError::corrupt(entity_kind, field));
}

// Stored role of a chat message; corrupt as chat_message.role.
std::expected<MessageRole, NativeDataError> parse_message_role(std::string_view stored);
// Stored kind of a connection; corrupt as connection.kind.
std::expected<ConnectionKind, NativeDataError> parse_connection_kind(std::string_view stored);
// Stored state of a connection; corrupt as connection.connectionState.
std::expected<ConnectionState, NativeDataError> parse_connection_state(std::string_view stored);
// Stored data policy of a project; corrupt as project.dataPolicy.
std::expected<ProjectDataPolicy, NativeDataError> parse_project_data_policy(
    std::string_view stored);

}  // namespace vask::data
