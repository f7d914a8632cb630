// What a turn does with a chat's staged attachments: reading the attachments it names, the check
// before the turn runs that every named attachment is usable by it, the binding after its result
// is committed, and the removal of a staged attachment that was never submitted (row first, then
// its private copy).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/attachments/attachment_rows.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

// The attachments a turn names, one per id in the order of the ids, bound or not: at most 5
// distinct ids ("attachment_…", trimmed), each an attachment of `session_id` ("chat_…"), together
// at most 20 MiB. An empty list reads nothing. Takes no lock.
// Errors (entity kind "chat_attachment"): "data_invalid_field", "attachment_count_limit_exceeded",
// "attachment_duplicate", "data_not_found", "attachment_session_mismatch",
// "attachment_aggregate_limit_exceeded"; "data_storage_failed".
std::expected<std::vector<attachments::contracts::PersistedAttachment>, NativeDataError>
list_chat_attachments_by_ids(const DataStore& store, std::string_view session_id,
                             const std::vector<std::string>& attachment_ids);

// Checks the attachments a turn names before the turn runs: at most 5 distinct ids
// ("attachment_…", trimmed), each an attachment of `session_id` ("chat_…") that is unbound or
// bound to `turn_id` already, together at most 20 MiB. Returns the trimmed ids in order.
// Errors (entity kind "chat_attachment"): "data_invalid_field", "attachment_count_limit_exceeded",
// "attachment_duplicate", "data_not_found", "attachment_session_mismatch",
// "attachment_already_submitted", "attachment_aggregate_limit_exceeded"; "data_storage_failed".
std::expected<std::vector<std::string>, NativeDataError> check_turn_attachments(
    const DataStore& store, std::string_view session_id, std::string_view turn_id,
    const std::vector<std::string>& attachment_ids);

// Binds the named attachments to `turn_id` in one transaction under the write lock, after the
// same checks as check_turn_attachments made inside it; each binding must change exactly one row
// ("data_postcondition_failed" otherwise). Binding again to the same turn keeps the first
// binding time. An empty list does nothing. "data_store_busy" when the write lock is broken.
std::expected<void, NativeDataError> bind_chat_attachments_to_turn(
    const DataStore& store, std::string_view session_id, std::string_view turn_id,
    const std::vector<std::string>& attachment_ids);

// Removes a staged attachment of `session_id` that no turn holds: under the write lock deletes
// the row only while it is unbound ("attachment_not_removable" when it is bound or of another
// chat, "data_not_found" when absent), then unlinks its private copy when the stored path is
// exactly <attachments folder>/<id>.blob; a path anywhere else is left alone.
// A failed unlink is "attachment_cleanup_failed" after the row is gone.
std::expected<void, NativeDataError> remove_unbound_chat_attachment(const DataStore& store,
                                                                    std::string_view session_id,
                                                                    std::string_view attachment_id);

}  // namespace vask::data::store
