#include "data/store/conversation/recoverable_deletion_expiry.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "data/store/internal/store_connection.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/journal/staged_deletion.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kComponent = "data.store";

// A chat commit that deleted the chat but left some of its files queued.
constexpr std::string_view kCleanupFailedCode = "attachment_cleanup_failed";

constexpr const char* kExpiredChats =
    "SELECT session_id,staged_operation_id FROM recoverable_chat_deletions "
    "WHERE purge_after_ms<=?1 ORDER BY session_id";
constexpr const char* kExpiredProjects =
    "SELECT project_id,staged_operation_id FROM recoverable_project_deletions "
    "WHERE purge_after_ms<=?1 ORDER BY project_id";

struct StagedDeletion {
  std::string entity_id;
  std::string staged_operation_id;
};

SqlResult<StagedDeletion> staged_row(const Statement& row) {
  SqlResult<std::string> entity_id = row.column_text(0);
  if (!entity_id) return std::unexpected(std::move(entity_id.error()));
  SqlResult<std::string> staged = row.column_text(1);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return StagedDeletion{std::move(*entity_id), std::move(*staged)};
}

std::expected<std::vector<StagedDeletion>, NativeDataError> expired(Connection& connection,
                                                                    const char* sql,
                                                                    std::int64_t now_ms) {
  SqlResult<Statement> statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error().storage());
  if (SqlStatus bound = statement->bind_all(now_ms); !bound) {
    return std::unexpected(bound.error().storage());
  }
  return collect_rows(*statement, staged_row);
}

void record_pending(const DataStore& store, std::string_view event, foundation::Json fields) {
  fields["retryPending"] = true;
  launch::ActivityLogger::record_best_effort(
      store.activity_logger(), launch::ActivityLogLevel::warn, kComponent, event, fields);
}

void record_attachment_pending(const DataStore& store) {
  record_pending(store, "chat_attachment.cleanup_pending", foundation::Json::object());
}

}  // namespace

std::expected<void, NativeDataError> reconcile_expired_recoverable_deletions(
    const DataStore& store, const RecoverableDeletionCommitters& committers) {
  if (committers.retry_attachment_cleanup) {
    if (auto retried = committers.retry_attachment_cleanup(store); !retried) {
      record_attachment_pending(store);
    }
  }
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  std::vector<StagedDeletion> chats;
  std::vector<StagedDeletion> projects;
  {
    std::expected<Connection, NativeDataError> connection = open_store_connection(store);
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto expired_chats = expired(*connection, kExpiredChats, now_ms);
    if (!expired_chats) return std::unexpected(std::move(expired_chats.error()));
    auto expired_projects = expired(*connection, kExpiredProjects, now_ms);
    if (!expired_projects) return std::unexpected(std::move(expired_projects.error()));
    chats = std::move(*expired_chats);
    projects = std::move(*expired_projects);
  }

  if (committers.commit_chat_session) {
    for (const StagedDeletion& chat : chats) {
      const ExpiredDeletionCommit commit{
          recovery_commit_operation_id("chat_session", chat.entity_id, chat.staged_operation_id),
          chat.entity_id};
      auto committed = committers.commit_chat_session(store, commit);
      if (committed) continue;
      if (committed.error().code == kCleanupFailedCode) {
        record_attachment_pending(store);
      } else {
        record_commit_pending(store, "chat_session", committed.error());
      }
    }
  }
  if (committers.commit_project) {
    for (const StagedDeletion& project : projects) {
      const ExpiredDeletionCommit commit{
          recovery_commit_operation_id("project", project.entity_id, project.staged_operation_id),
          project.entity_id};
      if (auto committed = committers.commit_project(store, commit); !committed) {
        record_commit_pending(store, "project", committed.error());
      }
    }
  }
  return {};
}

ExpiryPass recoverable_deletion_expiry_pass(RecoverableDeletionCommitters committers) {
  return [committers = std::move(committers)](const DataStore& store) {
    return reconcile_expired_recoverable_deletions(store, committers);
  };
}

}  // namespace vask::data::store
