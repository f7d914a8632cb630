// The messages of a chat: the journaled append (trimmed content, canonical metadata, the model
// attribution of assistant answers) and the full history of one chat in order.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"
#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

// Maps a row of message_id, session_id, turn_id, role, content, provider_id, model_id,
// metadata_json, content_digest, created_at_ms. A role or metadata that does not read is the
// database layer's conversion error.
SqlResult<ChatMessageRecord> chat_message_row(const Statement& row);

// Appends one message ("chat_message.append", entity kind "chat_message"). The message id is the
// given one or derived from the operation id; content is trimmed (1 to 1,000,000 characters) and
// digested; metadata keys are sorted at every depth; an assistant answer with a model id and
// turn evidence gets its checked "responseModelProvenance". The chat must exist (archived and
// staged chats too) and its updated_at_ms moves to the message's time. A taken message id is
// "data_conflict".
std::expected<MutationResult<ChatMessageRecord>, NativeDataError> append_chat_message(
    const DataStore& store, AppendChatMessageRequest request);

// The whole history of a chat, oldest first, ties by message id. "data_not_found" for
// "chat_session" when the chat does not exist.
std::expected<std::vector<ChatMessageRecord>, NativeDataError> list_chat_messages(
    const DataStore& store, std::string_view session_id);

}  // namespace vask::data::store
