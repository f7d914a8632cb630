// Reading chat_attachments rows into attachment records, shared by the attachment operations of
// the store: one row by id, the rows of a filter in list order, and the attachments a turn names
// with the per-turn bounds. Nothing here takes a lock or writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

inline constexpr std::string_view kChatAttachmentEntity = "chat_attachment";
inline constexpr std::size_t kMaxTurnAttachments = 5;
inline constexpr std::uint64_t kMaxTurnAttachmentBytes = 20 * 1024 * 1024;

using attachments::contracts::PersistedAttachment;

// The row of `attachment_id`. "data_not_found" for "chat_attachment" when there is none; a row
// whose kind, extraction state or document metadata does not read, or any database failure, is
// "data_storage_failed" (the reader's message kept in the diagnostic).
std::expected<PersistedAttachment, NativeDataError> select_attachment(
    Connection& connection, std::string_view attachment_id);

// The rows matching `filter` (SQL over chat_attachments, with ?1.. bound to `params` as text),
// ordered by created_at_ms, then attachment_id. Any failure is "data_storage_failed".
// Requires: `filter` is the store's own text, never input.
std::expected<std::vector<PersistedAttachment>, NativeDataError> select_attachments(
    Connection& connection, std::string_view filter, const std::vector<std::string>& params);

// The ids a turn may name: at most 5 ("attachment_count_limit_exceeded"), each a valid
// "attachment_" id ("data_invalid_field"), trimmed, none twice ("attachment_duplicate").
// Returns the trimmed ids in order; nothing is read.
std::expected<std::vector<std::string>, NativeDataError> turn_attachment_ids(
    const std::vector<std::string>& attachment_ids);

// Reads each of `ids` (as returned by turn_attachment_ids) in order: each must exist
// ("data_not_found"), belong to `session_id` ("attachment_session_mismatch") and, when `turn_id`
// is given, be unbound or bound to it ("attachment_already_submitted"); together at most 20 MiB
// ("attachment_aggregate_limit_exceeded"). Refusals carry entity kind "chat_attachment" and field
// "attachmentIds". Returns the attachments in the order of `ids`.
std::expected<std::vector<PersistedAttachment>, NativeDataError> read_turn_attachments(
    Connection& connection, std::string_view session_id, const std::vector<std::string>& ids,
    std::optional<std::string_view> turn_id);

}  // namespace vask::data::store
