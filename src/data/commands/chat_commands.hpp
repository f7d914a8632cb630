// The chat commands of the main window: list, create, configure, rename, archive and delete chats
// (staged with a 10 s undo), and list and append messages. Each is one conversation-store call in
// the data command frame; every check and every error is the store's.
#pragma once

#include <array>
#include <string_view>

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::data::commands {

inline constexpr std::array<std::string_view, 12> kChatCommandNames = {
    "list_chat_sessions",          "list_chat_messages",
    "create_chat_session",         "create_chat_session_with_context",
    "rename_chat_session",         "update_chat_session_context",
    "archive_chat_session",        "append_chat_message",
    "stage_chat_session_deletion", "undo_chat_session_deletion",
    "commit_chat_session_deletion", "list_recoverable_chat_deletions"};

// Adds the commands of kChatCommandNames, each taking the managed DataStore ("store"):
// - list_chat_sessions (`includeArchived`, optional flag, absent as false) and
//   list_chat_messages (`sessionId`, text passed as read): arrays of records;
// - create_chat_session (provider checked against the built-in table),
//   create_chat_session_with_context and update_chat_session_context (a cloud selection checked
//   against the effective provider catalog), rename_chat_session, archive_chat_session,
//   append_chat_message and the three deletion steps, each with `request`: MutationResults.
// Errors: the table's "command_exists".
foundation::Status register_chat_commands(desktop::CommandTable& commands);

}  // namespace vask::data::commands
