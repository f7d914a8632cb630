// A chat's archive flag and its deletion in two steps: staging hides the chat and can be undone;
// committing, allowed once the 10 s undo window has passed, removes the chat, everything that
// hangs off it, the journal rows that hold its content and its private attachment files. The
// opening's expiry pass commits, through commit_chat_session_deletion, the stagings whose window
// passed while the program was not running.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "data/chat_records.hpp"
#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {

inline constexpr std::int64_t kChatUndoWindowMs = 10'000;
inline constexpr std::string_view kDataDeleteWindowActive = "data_delete_window_active";

// The argument of archive_chat_session.
struct ArchiveChatSessionRequest {
  std::string operation_id;
  std::string session_id;
  bool archived = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArchiveChatSessionRequest;
    return closed_record("ArchiveChatSessionRequest", required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"), required(&T::archived, "archived"));
  }
};

// The argument of staging, undoing and committing a chat deletion.
struct DeleteChatSessionRequest {
  std::string operation_id;
  std::string session_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeleteChatSessionRequest;
    return closed_record("DeleteChatSessionRequest", required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"));
  }
};

// Sets (archived) or clears the chat's archive time; both move updated_at_ms.
// "chat_session.archive"; "data_not_found" for "chat_session" when the chat does not exist.
std::expected<MutationResult<ChatSessionRecord>, NativeDataError> archive_chat_session(
    const DataStore& store, ArchiveChatSessionRequest request);

// Stages the deletion ("chat_session.delete.stage"): the chat leaves the chat list, nothing is
// removed, purge time = now + 10 s. Staging a staged chat again is "data_conflict".
std::expected<MutationResult<RecoverableChatDeletionRecord>, NativeDataError>
stage_chat_session_deletion(const DataStore& store, DeleteChatSessionRequest request);

// Removes the staging ("chat_session.delete.undo"), at any time before the commit, and returns
// the chat unchanged. "data_not_found" for "recoverable_chat_deletion" when not staged.
std::expected<MutationResult<ChatSessionRecord>, NativeDataError> undo_chat_session_deletion(
    const DataStore& store, DeleteChatSessionRequest request);

// Deletes a staged chat for good ("chat_session.delete.commit"), refused with
// "data_delete_window_active" before its purge time. In one transaction it queues the chat's
// attachment files, drops every journal row that names the chat, one of its messages, or holds
// the chat's id as a text value anywhere in its result, and deletes the chat (the rest cascades).
// Then, outside the write lock, removes the queued files; a removal failure is returned
// ("attachment_cleanup_failed") though the chat is gone, and a repeat of the same request replays
// and retries the files. The value is the session id.
std::expected<MutationResult<std::string>, NativeDataError> commit_chat_session_deletion(
    const DataStore& store, DeleteChatSessionRequest request);

// The staged deletions, oldest staging first, ties by session id; expired ones included.
std::expected<std::vector<RecoverableChatDeletionRecord>, NativeDataError>
list_recoverable_chat_deletions(const DataStore& store);

}  // namespace vask::data::store
