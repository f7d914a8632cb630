#include "data/store/conversation/conversation_deletion.hpp"

#include <utility>

#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "chat_session";
constexpr std::string_view kStagingEntity = "recoverable_chat_deletion";

struct ValidIds {
  std::string operation_id;
  std::string session_id;
};

std::expected<ValidIds, NativeDataError> valid_ids(std::string_view operation_id,
                                                   std::string_view session_id) {
  auto op = validate_operation_id(operation_id);
  if (!op) return std::unexpected(std::move(op.error()));
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  return ValidIds{std::move(*op), std::move(*session)};
}

// Every journal row that would keep a deleted chat's content: rows of the chat or of one of its
// messages, and rows whose stored result holds the chat's id as a text value at any depth.
constexpr std::string_view kPruneJournal =
    "DELETE FROM data_mutations WHERE entity_id=?1 "
    "OR entity_id IN (SELECT message_id FROM chat_messages WHERE session_id=?1) "
    "OR (entity_kind='chat_message' AND json_extract(result_json,'$.sessionId')=?1) "
    "OR (json_valid(result_json) AND EXISTS(SELECT 1 FROM json_tree(result_json) t "
    "WHERE t.type='text' AND t.atom=?1))";

std::expected<std::string, NativeDataError> commit_body(Connection& connection,
                                                        const std::string& session_id,
                                                        std::int64_t now_ms) {
  auto purge = query_single_row(
      connection, "SELECT purge_after_ms FROM recoverable_chat_deletions WHERE session_id=?1",
      [](const Statement& row) { return row.column_i64(0); }, session_id);
  if (!purge) {
    if (purge.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::not_found(kStagingEntity));
    }
    return std::unexpected(purge.error().storage());
  }
  if (now_ms < *purge) {
    return std::unexpected(
        NativeDataError::make(kDataDeleteWindowActive, "the chat can still be restored"));
  }
  auto queued = execute_counted(connection,
                    "INSERT OR IGNORE INTO pending_chat_attachment_deletions(session_id,"
                    "attachment_id,private_path) SELECT session_id,attachment_id,private_path "
                    "FROM chat_attachments WHERE session_id=?1",
                    session_id);
  if (!queued) return std::unexpected(std::move(queued.error()));
  auto pruned = execute_counted(connection, kPruneJournal, session_id);
  if (!pruned) return std::unexpected(std::move(pruned.error()));
  auto deleted = execute_counted(connection, "DELETE FROM chat_sessions WHERE session_id=?1", session_id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (*deleted != 1) {
    return std::unexpected(NativeDataError::make(kDataPostconditionFailed,
                                                 "chat session was not permanently deleted"));
  }
  return session_id;
}

SqlResult<RecoverableChatDeletionRecord> recoverable_row(const Statement& row) {
  auto session = chat_session_row(row);
  if (!session) return std::unexpected(std::move(session.error()));
  auto times = read_columns<std::int64_t, std::int64_t>(row, 11);
  if (!times) return std::unexpected(std::move(times.error()));
  const auto [deleted_at, purge_after] = *times;
  return RecoverableChatDeletionRecord{std::move(*session), deleted_at, purge_after};
}

}  // namespace

std::expected<MutationResult<ChatSessionRecord>, NativeDataError> archive_chat_session(
    const DataStore& store, ArchiveChatSessionRequest request) {
  auto ids = valid_ids(request.operation_id, request.session_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const bool archived = request.archived;
  foundation::Json value = {{"sessionId", ids->session_id}, {"archived", archived}};
  return mutate_existing<ChatSessionRecord>(
      store, ids->operation_id, "chat_session.archive", kEntity, ids->session_id, value,
      [&](const MutationContext& context) -> std::expected<ChatSessionRecord, NativeDataError> {
        auto updated =
            update_one(context.connection,
                       "UPDATE chat_sessions SET archived_at_ms=CASE WHEN ?2=1 THEN ?3 "
                       "ELSE NULL END,updated_at_ms=?3 WHERE session_id=?1",
                       kEntity, ids->session_id, std::int64_t{archived ? 1 : 0}, context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return select_chat_session(context.connection, ids->session_id);
      });
}

std::expected<MutationResult<RecoverableChatDeletionRecord>, NativeDataError>
stage_chat_session_deletion(const DataStore& store, DeleteChatSessionRequest request) {
  auto ids = valid_ids(request.operation_id, request.session_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  foundation::Json value = {{"sessionId", ids->session_id}};
  return mutate_existing<RecoverableChatDeletionRecord>(
      store, ids->operation_id, "chat_session.delete.stage", kEntity, ids->session_id, value,
      [&](const MutationContext& context)
          -> std::expected<RecoverableChatDeletionRecord, NativeDataError> {
        auto session = select_chat_session(context.connection, ids->session_id);
        if (!session) return std::unexpected(std::move(session.error()));
        const std::int64_t purge_after = context.now_ms + kChatUndoWindowMs;
        SqlResult<Statement> insert = context.connection.prepare(
            "INSERT INTO recoverable_chat_deletions(session_id,staged_operation_id,"
            "deleted_at_ms,purge_after_ms) VALUES(?1,?2,?3,?4)");
        if (!insert) return std::unexpected(insert.error().storage());
        SqlStatus done =
            insert->bind_all(ids->session_id, ids->operation_id, context.now_ms, purge_after);
        if (done) done = insert->execute();
        if (!done) return std::unexpected(map_constraint(kEntity, done.error()));
        return RecoverableChatDeletionRecord{std::move(*session), context.now_ms, purge_after};
      });
}

std::expected<MutationResult<ChatSessionRecord>, NativeDataError> undo_chat_session_deletion(
    const DataStore& store, DeleteChatSessionRequest request) {
  auto ids = valid_ids(request.operation_id, request.session_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  foundation::Json value = {{"sessionId", ids->session_id}};
  return mutate_existing<ChatSessionRecord>(
      store, ids->operation_id, "chat_session.delete.undo", kEntity, ids->session_id, value,
      [&](const MutationContext& context) -> std::expected<ChatSessionRecord, NativeDataError> {
        auto removed =
            execute_counted(context.connection, "DELETE FROM recoverable_chat_deletions WHERE session_id=?1",
                ids->session_id);
        if (!removed) return std::unexpected(std::move(removed.error()));
        if (*removed != 1) return std::unexpected(NativeDataError::not_found(kStagingEntity));
        return select_chat_session(context.connection, ids->session_id);
      });
}

std::expected<MutationResult<std::string>, NativeDataError> commit_chat_session_deletion(
    const DataStore& store, DeleteChatSessionRequest request) {
  auto ids = valid_ids(request.operation_id, request.session_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  foundation::Json value = {{"sessionId", ids->session_id}};
  auto committed = mutate_existing<std::string>(
      store, ids->operation_id, "chat_session.delete.commit", kEntity, ids->session_id, value,
      [&](const MutationContext& context) {
        return commit_body(context.connection, ids->session_id, context.now_ms);
      });
  if (!committed) return committed;
  if (auto cleaned = cleanup_committed_chat_attachments(store, ids->session_id); !cleaned) {
    return std::unexpected(std::move(cleaned.error()));
  }
  return committed;
}

std::expected<std::vector<RecoverableChatDeletionRecord>, NativeDataError>
list_recoverable_chat_deletions(const DataStore& store) {
  return with_connection(
      store,
      [](Connection& connection)
          -> std::expected<std::vector<RecoverableChatDeletionRecord>, NativeDataError> {
        SqlResult<Statement> statement = connection.prepare(
            "SELECT c.session_id,c.project_id,c.title,c.title_source,c.custom_name,"
            "c.provider_id,c.model_id,c.context_limit_tokens,c.archived_at_ms,c.created_at_ms,"
            "c.updated_at_ms,d.deleted_at_ms,d.purge_after_ms "
            "FROM recoverable_chat_deletions d JOIN chat_sessions c "
            "ON c.session_id=d.session_id ORDER BY d.deleted_at_ms,d.session_id");
        if (!statement) return std::unexpected(statement.error().storage());
        return collect_rows(*statement, recoverable_row);
      });
}

}  // namespace vask::data::store
