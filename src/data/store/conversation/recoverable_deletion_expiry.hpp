// The opening's pass over staged chat and project deletions whose undo window has passed: it
// retries queued attachment removals and commits each expired deletion under an operation id
// derived from its staging. A deletion that cannot be committed is reported, left staged and
// tried again at the next opening; it never keeps the store from opening.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/expiry_passes.hpp"

namespace vask::data::store {

// One expired deletion to commit: the derived operation id and the chat or project id.
struct ExpiredDeletionCommit {
  std::string operation_id;
  std::string entity_id;
};

// The commits the pass calls, supplied by the stores that own the tables. An empty function is
// skipped: the retry does not run, or that kind of deletion stays staged.
struct RecoverableDeletionCommitters {
  // Removes the queued attachment files of every chat.
  std::function<std::expected<void, NativeDataError>(const DataStore&)> retry_attachment_cleanup;
  std::function<std::expected<void, NativeDataError>(const DataStore&,
                                                     const ExpiredDeletionCommit&)>
      commit_chat_session;
  std::function<std::expected<void, NativeDataError>(const DataStore&,
                                                     const ExpiredDeletionCommit&)>
      commit_project;
};

// The pass, once: retries the attachment cleanup, reads every chat and then every project whose
// purge time is not later than now (ascending ids; both lists read before any commit), and
// commits them one by one, chats first. A failing retry, or a chat commit failing with
// "attachment_cleanup_failed" (the chat is gone, some of its files stay queued), records
// "chat_attachment.cleanup_pending"; any other failing commit records
// "recoverable_deletion.commit_pending" (fields entityKind and code) and the pass goes on. The
// events carry no id, path or error text. Errors: the connection's; "data_storage_failed" when a
// selection fails, with nothing committed.
std::expected<void, NativeDataError> reconcile_expired_recoverable_deletions(
    const DataStore& store, const RecoverableDeletionCommitters& committers);

// The pass above with `committers`, for the chats-and-projects stage of StoreOptions.
ExpiryPass recoverable_deletion_expiry_pass(RecoverableDeletionCommitters committers);

}  // namespace vask::data::store
