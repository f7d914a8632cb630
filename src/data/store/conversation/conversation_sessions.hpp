// Reading chats back from the chat_sessions table: one row into a ChatSessionRecord, one chat by
// id, the chat list, and the column upgrade that gives older databases the per-chat context limit.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

// The eleven columns every chat read selects, in the order chat_session_row reads them.
inline constexpr std::string_view kChatSessionColumns =
    "session_id,project_id,title,title_source,custom_name,provider_id,model_id,"
    "context_limit_tokens,archived_at_ms,created_at_ms,updated_at_ms";

// Maps the current row, whose first eleven columns are kChatSessionColumns in order. The binding's
// routing mode is derived first; an inadmissible binding, a mistyped column or a limit beyond 32
// bits is the database layer's conversion error.
SqlResult<ChatSessionRecord> chat_session_row(const Statement& row);

// The chat `session_id` (bound unchanged) on the caller's connection, so a write can read its own
// row inside its transaction. Archived and staged chats are found. "data_not_found" for
// "chat_session" when absent; "data_storage_failed" for any other failure.
std::expected<ChatSessionRecord, NativeDataError> select_chat_session(Connection& connection,
                                                                      std::string_view session_id);

// Validates `session_id` (trimmed, "chat_" prefix, field "sessionId") and reads it on a
// connection of its own.
std::expected<ChatSessionRecord, NativeDataError> get_chat_session(const DataStore& store,
                                                                   std::string_view session_id);

// Every chat that is not staged for deletion, archived ones only when `include_archived`, newest
// update first, ties by id. One unreadable row fails the whole list ("data_storage_failed").
std::expected<std::vector<ChatSessionRecord>, NativeDataError> list_chat_sessions(
    const DataStore& store, bool include_archived);

}  // namespace vask::data::store
