#include "data/store/conversation/conversation_attachments.hpp"

#include <cstdint>
#include <filesystem>
#include <utility>

#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "foundation/clock.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = kChatAttachmentEntity;

NativeDataError refuse(std::string_view code, std::string_view field, std::string_view diagnostic) {
  return NativeDataError::field(code, kEntity, field, diagnostic);
}

template <class Result>
Result busy_or(const AccessFailure& failure) {
  if (failure.reason == AccessFailureReason::write_lock_broken) {
    return std::unexpected(NativeDataError::make(kDataStoreBusy, kWriteLockUnavailableDiagnostic));
  }
  return std::unexpected(failure.error);
}

}  // namespace

std::expected<std::vector<PersistedAttachment>, NativeDataError> list_chat_attachments_by_ids(
    const DataStore& store, std::string_view session_id,
    const std::vector<std::string>& attachment_ids) {
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto ids = turn_attachment_ids(attachment_ids);
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (ids->empty()) return {};
  return with_connection(store, [&](Connection& connection) {
    return read_turn_attachments(connection, *session, *ids, std::nullopt);
  });
}

std::expected<std::vector<std::string>, NativeDataError> check_turn_attachments(
    const DataStore& store, std::string_view session_id, std::string_view turn_id,
    const std::vector<std::string>& attachment_ids) {
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto ids = turn_attachment_ids(attachment_ids);
  if (!ids) return ids;
  if (ids->empty()) return ids;
  auto checked = with_connection(store, [&](Connection& connection) {
    return read_turn_attachments(connection, *session, *ids, turn_id);
  });
  if (!checked) return std::unexpected(std::move(checked.error()));
  return ids;
}

std::expected<void, NativeDataError> bind_chat_attachments_to_turn(
    const DataStore& store, std::string_view session_id, std::string_view turn_id,
    const std::vector<std::string>& attachment_ids) {
  if (attachment_ids.empty()) return {};
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto ids = turn_attachment_ids(attachment_ids);
  if (!ids) return std::unexpected(std::move(ids.error()));
  using Bound = std::expected<void, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Bound {
        SqlResult<Transaction> transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        if (auto checked = read_turn_attachments(connection, *session, *ids, turn_id); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        const std::int64_t now_ms = foundation::unix_time_ms_i64();
        for (const std::string& id : *ids) {
          auto updated = update_one(
              connection,
              "UPDATE chat_attachments SET turn_id=?2,bound_at_ms=COALESCE(bound_at_ms,?3) "
              "WHERE attachment_id=?1 AND session_id=?4 AND (turn_id IS NULL OR turn_id=?2)",
              kEntity, id, turn_id, now_ms, *session);
          if (!updated) {
            if (updated.error().code == kDataNotFound) {
              return std::unexpected(NativeDataError::make(
                  kDataPostconditionFailed, "attachment binding did not change exactly one row"));
            }
            return updated;
          }
        }
        if (SqlStatus committed = transaction->commit(); !committed) {
          return std::unexpected(committed.error().storage());
        }
        return {};
      },
      busy_or<Bound>);
}

std::expected<void, NativeDataError> remove_unbound_chat_attachment(
    const DataStore& store, std::string_view session_id, std::string_view attachment_id) {
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto id = validate_entity_id(attachment_id, "attachment_", kEntity, "attachmentId");
  if (!id) return std::unexpected(std::move(id.error()));
  using Removed = std::expected<std::string, NativeDataError>;
  Removed removed = with_write_locked_connection(
      store,
      [&](Connection& connection) -> Removed {
        auto row = select_attachment(connection, *id);
        if (!row) return std::unexpected(std::move(row.error()));
        if (row->record.session_id != *session || row->record.turn_id) {
          return std::unexpected(refuse("attachment_not_removable", "attachmentId",
                                        "the attachment is not an unsubmitted file in this chat"));
        }
        SqlResult<Statement> drop = connection.prepare(
            "DELETE FROM chat_attachments WHERE attachment_id=?1 AND session_id=?2 "
            "AND turn_id IS NULL");
        if (!drop) return std::unexpected(drop.error().storage());
        SqlStatus ran = drop->bind_all(*id, *session);
        if (ran) ran = drop->execute();
        if (!ran) return std::unexpected(ran.error().storage());
        if (connection.changes() != 1) {
          return std::unexpected(refuse("attachment_not_removable", "attachmentId",
                                        "the attachment is not an unsubmitted file in this chat"));
        }
        return std::move(row->private_path);
      },
      busy_or<Removed>);
  if (!removed) return std::unexpected(std::move(removed.error()));
  const std::filesystem::path folder = chat_attachments_folder(store);
  auto file = managed_attachment_file(folder, *id, *removed);
  if (!file) return {};
  return unlink_managed_attachment(folder, *file);
}

}  // namespace vask::data::store
