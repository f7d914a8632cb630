// Staged chat attachments in the store: the private folder intake copies files into, the insert
// of one file-picker batch, the per-chat lists and the lookup of one document attachment. The
// turn's reads and binding and the removal of a staged attachment are in conversation_attachments.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

inline constexpr std::size_t kMaxPickerBatch = 5;

// The private attachment folder: "attachments" in the folder of the database file. Neither made
// nor examined. "attachment_store_unavailable" ("data root is unavailable") when the database
// path has no parent folder.
std::expected<std::filesystem::path, NativeDataError> attachment_storage_root(
    const DataStore& store);

// Records a batch staged by the picker operation `operation_id` (trimmed; 1 to 160 ASCII letters,
// digits, "_" or "-"; else "data_invalid_field" on "operationId"), 1 to 5 attachments
// ("attachment_count_limit_exceeded" otherwise), all of the existing chat of the first
// ("data_not_found" for "chat_session"; "attachment_session_mismatch" when they differ). Rows are
// inserted unbound whatever turn id a record carries; a file already staged by the same picker
// operation (same source identity and content digests) keeps its earlier row, and the dropped
// one's private copy is unlinked when it lies exactly at <storage root>/<id>.blob (a path
// anywhere else is left alone). All rows or none are written. Under the write lock.
// Returns every attachment of the picker operation in that chat after the insert, ordered by
// creation time, then id. Errors also: "data_store_busy", "data_conflict" (a constraint),
// "attachment_cleanup_failed" (after the commit), "data_storage_failed".
std::expected<std::vector<attachments::contracts::ChatAttachmentRecord>, NativeDataError>
insert_chat_attachments(const DataStore& store, std::string_view operation_id,
                        const std::vector<attachments::contracts::PersistedAttachment>& batch);

// The attachments the picker operation `operation_id` staged in chat `session_id`, ordered by
// creation time, then id. "data_invalid_field" for a malformed operation or session id.
std::expected<std::vector<attachments::contracts::PersistedAttachment>, NativeDataError>
list_chat_attachments_for_picker_operation(const DataStore& store, std::string_view operation_id,
                                           std::string_view session_id);

// The chat's attachments not bound to a turn, ordered by creation time, then id; empty for a chat
// that does not exist. "data_invalid_field" for a malformed session id.
std::expected<std::vector<attachments::contracts::PersistedAttachment>, NativeDataError>
list_unbound_chat_attachments(const DataStore& store, std::string_view session_id);

// The attachment `attachment_id` of chat `session_id` when it carries document metadata. A row
// of another chat or without metadata is "data_not_found", exactly like a missing one.
std::expected<attachments::contracts::PersistedAttachment, NativeDataError> document_attachment(
    const DataStore& store, std::string_view session_id, std::string_view attachment_id);

}  // namespace vask::data::store
