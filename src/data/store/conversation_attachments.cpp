#include "data/store/conversation_attachments.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "data/store/accessors.hpp"
#include "data/store/conversation_attachment_files.hpp"
#include "data/store/normalization.hpp"
#include "data/store/row_mapping.hpp"
#include "foundation/clock.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "chat_attachment";

struct AttachmentRow {
  std::string session_id;
  std::optional<std::string> turn_id;
  std::string private_path;
  std::int64_t byte_length = 0;
};

NativeDataError refuse(std::string_view code, std::string_view field, std::string_view diagnostic) {
  return NativeDataError::field(code, kEntity, field, diagnostic);
}

std::expected<AttachmentRow, NativeDataError> read_attachment(Connection& connection,
                                                              std::string_view attachment_id) {
  auto row = query_single_row(
      connection,
      "SELECT session_id,turn_id,private_path,byte_length FROM chat_attachments "
      "WHERE attachment_id=?1",
      [](const Statement& r) -> SqlResult<AttachmentRow> {
        auto session = r.column_text(0);
        if (!session) return std::unexpected(std::move(session.error()));
        auto turn = r.column_optional_text(1);
        if (!turn) return std::unexpected(std::move(turn.error()));
        auto path = r.column_text(2);
        if (!path) return std::unexpected(std::move(path.error()));
        auto length = r.column_i64(3);
        if (!length) return std::unexpected(std::move(length.error()));
        return AttachmentRow{std::move(*session), std::move(*turn), std::move(*path), *length};
      },
      attachment_id);
  if (row) return std::move(*row);
  if (row.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kEntity));
  }
  return std::unexpected(row.error().storage());
}

// The trimmed, distinct, bounded ids; nothing read yet.
std::expected<std::vector<std::string>, NativeDataError> valid_ids(
    const std::vector<std::string>& attachment_ids) {
  if (attachment_ids.size() > kMaxTurnAttachments) {
    return std::unexpected(refuse("attachment_count_limit_exceeded", "attachmentIds",
                                  "too many attachments were supplied for one turn"));
  }
  std::vector<std::string> ids;
  for (const std::string& raw : attachment_ids) {
    auto id = validate_entity_id(raw, "attachment_", kEntity, "attachmentId");
    if (!id) return std::unexpected(std::move(id.error()));
    if (std::ranges::find(ids, *id) != ids.end()) {
      return std::unexpected(refuse("attachment_duplicate", "attachmentIds",
                                    "duplicate attachment identifiers are not accepted"));
    }
    ids.push_back(std::move(*id));
  }
  return ids;
}

// Reads every id on `connection` and refuses any that `turn_id` may not use.
std::expected<void, NativeDataError> check_rows(Connection& connection, std::string_view session_id,
                                                std::string_view turn_id,
                                                const std::vector<std::string>& ids) {
  std::uint64_t total = 0;
  for (const std::string& id : ids) {
    auto row = read_attachment(connection, id);
    if (!row) return std::unexpected(std::move(row.error()));
    if (row->session_id != session_id) {
      return std::unexpected(refuse("attachment_session_mismatch", "attachmentIds",
                                    "an attachment belongs to another chat"));
    }
    if (row->turn_id && *row->turn_id != turn_id) {
      return std::unexpected(refuse("attachment_already_submitted", "attachmentIds",
                                    "an attachment is already bound to another turn"));
    }
    total += static_cast<std::uint64_t>(std::max<std::int64_t>(row->byte_length, 0));
    if (total > kMaxTurnAttachmentBytes) {
      return std::unexpected(refuse("attachment_aggregate_limit_exceeded", "attachmentIds",
                                    "the selected attachments exceed the aggregate limit"));
    }
  }
  return {};
}

template <class Result>
Result busy_or(const AccessFailure& failure) {
  if (failure.reason == AccessFailureReason::write_lock_broken) {
    return std::unexpected(NativeDataError::make(kDataStoreBusy, kWriteLockUnavailableDiagnostic));
  }
  return std::unexpected(failure.error);
}

}  // namespace

std::expected<std::vector<std::string>, NativeDataError> check_turn_attachments(
    const DataStore& store, std::string_view session_id, std::string_view turn_id,
    const std::vector<std::string>& attachment_ids) {
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto ids = valid_ids(attachment_ids);
  if (!ids) return ids;
  if (ids->empty()) return ids;
  auto checked = with_connection(store, [&](Connection& connection) {
    return check_rows(connection, *session, turn_id, *ids);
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
  auto ids = valid_ids(attachment_ids);
  if (!ids) return std::unexpected(std::move(ids.error()));
  using Bound = std::expected<void, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Bound {
        SqlResult<Transaction> transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        if (auto checked = check_rows(connection, *session, turn_id, *ids); !checked) {
          return checked;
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
        auto row = read_attachment(connection, *id);
        if (!row) return std::unexpected(std::move(row.error()));
        if (row->session_id != *session || row->turn_id) {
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
