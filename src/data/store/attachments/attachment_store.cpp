#include "data/store/attachments/attachment_store.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "data/store/attachments/attachment_rows.hpp"
#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {

namespace {

using attachments::contracts::ChatAttachmentRecord;

constexpr std::string_view kEntity = kChatAttachmentEntity;

// A row the conflict clause dropped in favour of an earlier one with another id.
struct DroppedCopy {
  std::string attachment_id;
  std::string private_path;
};

bool is_picker_id_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

NormalizedText picker_operation_id(std::string_view text) {
  auto trimmed = normalize_text(text, kOperationIdMaxBytes, kEntity, "operationId");
  if (!trimmed || trimmed->empty() || trimmed->size() > kOperationIdMaxBytes ||
      !std::ranges::all_of(*trimmed, is_picker_id_byte)) {
    return std::unexpected(NativeDataError::field(kDataInvalidField, kEntity, "operationId",
                                                  "attachment operation identity is invalid"));
  }
  return trimmed;
}

// Inserts one attachment unbound. Returns the dropped copy when the conflict clause kept an
// earlier row of another id for the same picker operation, source and content.
std::expected<std::optional<DroppedCopy>, NativeDataError> insert_one(
    Connection& connection, const std::string& operation_id, const PersistedAttachment& attachment) {
  const ChatAttachmentRecord& record = attachment.record;
  std::optional<std::string> metadata_json;
  if (attachment.document_metadata) {
    metadata_json =
        foundation::write_compact_json(foundation::write_json_value(*attachment.document_metadata));
  }
  SqlResult<Statement> insert = connection.prepare(
      "INSERT INTO chat_attachments(attachment_id,picker_operation_id,session_id,turn_id,"
      "display_name,source_canonical_path,source_identity_digest,private_path,media_type,kind,"
      "byte_length,content_digest,extracted_text,extracted_text_digest,document_metadata_json,"
      "text_extraction,created_at_ms,bound_at_ms) "
      "VALUES(?1,?2,?3,NULL,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,NULL) "
      "ON CONFLICT(picker_operation_id,source_identity_digest,content_digest) DO NOTHING");
  if (!insert) return std::unexpected(insert.error().storage());
  // A size beyond the signed range is bound as the largest one, which the column check refuses.
  const auto byte_length = static_cast<std::int64_t>(std::min<std::uint64_t>(
      record.byte_length, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  SqlStatus ran = insert->bind_all(
      record.attachment_id, operation_id, record.session_id, record.display_name,
      attachment.source_canonical_path, attachment.source_identity_digest, attachment.private_path,
      record.media_type, foundation::enum_text(record.kind), byte_length, record.content_digest,
      attachment.extracted_text, attachment.extracted_text_digest, metadata_json,
      foundation::enum_text(record.text_extraction), record.created_at_ms);
  if (ran) ran = insert->execute();
  if (!ran) return std::unexpected(map_constraint(kEntity, ran.error()));
  if (connection.changes() != 0) return std::nullopt;

  auto kept = query_single_row(
      connection,
      "SELECT attachment_id FROM chat_attachments WHERE picker_operation_id=?1 AND "
      "source_identity_digest=?2 AND content_digest=?3",
      [](const Statement& row) { return row.column_text(0); }, operation_id,
      attachment.source_identity_digest, record.content_digest);
  if (!kept) return std::unexpected(kept.error().storage());
  if (*kept == record.attachment_id) return std::nullopt;
  return DroppedCopy{record.attachment_id, attachment.private_path};
}

// Unlinks the private copies of dropped rows that lie exactly in the attachment folder.
std::expected<void, NativeDataError> remove_dropped_copies(const DataStore& store,
                                                           const std::vector<DroppedCopy>& dropped) {
  if (dropped.empty()) return {};
  auto root = attachment_storage_root(store);
  if (!root) return std::unexpected(std::move(root.error()));
  for (const DroppedCopy& copy : dropped) {
    auto file = managed_attachment_file(*root, copy.attachment_id, copy.private_path);
    if (!file) continue;
    if (auto removed = unlink_managed_attachment(*root, *file); !removed) return removed;
  }
  return {};
}

using InsertResult = std::expected<std::vector<ChatAttachmentRecord>, NativeDataError>;

InsertResult insert_batch(const DataStore& store, Connection& connection,
                          const std::string& operation_id,
                          const std::vector<PersistedAttachment>& batch) {
  const std::string& session_id = batch.front().record.session_id;
  std::vector<DroppedCopy> dropped;
  {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    if (auto chat = require_exists(connection, "chat_sessions", "session_id", session_id,
                                   "chat_session");
        !chat) {
      return std::unexpected(std::move(chat.error()));
    }
    for (const PersistedAttachment& attachment : batch) {
      if (attachment.record.session_id != session_id) {
        return std::unexpected(NativeDataError::field("attachment_session_mismatch", kEntity,
                                                      "sessionId",
                                                      "one picker batch cannot span chats"));
      }
      auto inserted = insert_one(connection, operation_id, attachment);
      if (!inserted) return std::unexpected(std::move(inserted.error()));
      if (*inserted) dropped.push_back(std::move(**inserted));
    }
    if (SqlStatus committed = transaction->commit(); !committed) {
      return std::unexpected(committed.error().storage());
    }
  }
  if (auto removed = remove_dropped_copies(store, dropped); !removed) {
    return std::unexpected(std::move(removed.error()));
  }
  auto listed = list_chat_attachments_for_picker_operation(store, operation_id, session_id);
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<ChatAttachmentRecord> records;
  records.reserve(listed->size());
  for (PersistedAttachment& attachment : *listed) records.push_back(std::move(attachment.record));
  return records;
}

}  // namespace

std::expected<std::filesystem::path, NativeDataError> attachment_storage_root(
    const DataStore& store) {
  if (store.database_path().parent_path().empty()) {
    return std::unexpected(
        NativeDataError::make("attachment_store_unavailable", "data root is unavailable"));
  }
  return chat_attachments_folder(store);
}

InsertResult insert_chat_attachments(const DataStore& store, std::string_view operation_id,
                                     const std::vector<PersistedAttachment>& batch) {
  auto operation = picker_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  if (batch.empty() || batch.size() > kMaxPickerBatch) {
    return std::unexpected(NativeDataError::field("attachment_count_limit_exceeded", kEntity,
                                                  "attachments",
                                                  "the attachment batch size is invalid"));
  }
  return with_write_locked_connection(
      store,
      [&](Connection& connection) { return insert_batch(store, connection, *operation, batch); },
      [](const AccessFailure& failure) -> InsertResult {
        if (failure.reason == AccessFailureReason::write_lock_broken) {
          return std::unexpected(
              NativeDataError::make(kDataStoreBusy, kWriteLockUnavailableDiagnostic));
        }
        return std::unexpected(failure.error);
      });
}

std::expected<std::vector<PersistedAttachment>, NativeDataError>
list_chat_attachments_for_picker_operation(const DataStore& store, std::string_view operation_id,
                                           std::string_view session_id) {
  auto operation = picker_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  return with_connection(store, [&](Connection& connection) {
    return select_attachments(connection, "picker_operation_id=?1 AND session_id=?2",
                              {*operation, *session});
  });
}

std::expected<std::vector<PersistedAttachment>, NativeDataError> list_unbound_chat_attachments(
    const DataStore& store, std::string_view session_id) {
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  return with_connection(store, [&](Connection& connection) {
    return select_attachments(connection, "session_id=?1 AND turn_id IS NULL", {*session});
  });
}

std::expected<PersistedAttachment, NativeDataError> document_attachment(
    const DataStore& store, std::string_view session_id, std::string_view attachment_id) {
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto id = validate_entity_id(attachment_id, "attachment_", kEntity, "attachmentId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(
      store, [&](Connection& connection) -> std::expected<PersistedAttachment, NativeDataError> {
        auto attachment = select_attachment(connection, *id);
        if (!attachment) return attachment;
        if (attachment->record.session_id != *session || !attachment->document_metadata) {
          return std::unexpected(NativeDataError::not_found(kEntity));
        }
        return attachment;
      });
}

}  // namespace vask::data::store
