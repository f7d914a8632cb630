#include "data/workflow_store/workflow_deletion.hpp"

#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/journal/staged_deletion.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;

constexpr std::string_view kEntity = "workflow";
constexpr std::string_view kStagingEntity = "recoverable_workflow_deletion";
constexpr std::string_view kStagingTable = "recoverable_workflow_deletions";

struct Ids {
  std::string operation_id;
  std::string workflow_id;
};

std::expected<Ids, NativeDataError> checked_ids(std::string_view operation_id,
                                                std::string_view workflow_id) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto workflow = validate_entity_id(workflow_id, "workflow_", kEntity, "workflowId");
  if (!workflow) return std::unexpected(std::move(workflow.error()));
  return Ids{std::move(*operation), std::move(*workflow)};
}

}  // namespace

std::expected<MutationResult<data::WorkflowRecord>, NativeDataError> archive_workflow(
    const WorkflowStore& store, std::string_view operation_id, std::string_view workflow_id,
    bool archived) {
  auto ids = checked_ids(operation_id, workflow_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const foundation::Json request = {{"workflowId", ids->workflow_id}, {"archived", archived}};
  return mutate_existing<data::WorkflowRecord>(
      store.data(), ids->operation_id, "workflow.archive", kEntity, ids->workflow_id, request,
      [&](const MutationContext& context) -> std::expected<data::WorkflowRecord, NativeDataError> {
        auto updated = update_one(
            context.connection,
            "UPDATE workflows SET state=CASE WHEN ?2=1 THEN 'archived' ELSE 'ready' END,"
            "updated_at_ms=MAX(?3,created_at_ms) WHERE workflow_id=?1",
            kEntity, ids->workflow_id, std::int64_t{archived ? 1 : 0}, context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return select_workflow_record(context.connection, ids->workflow_id);
      });
}

std::expected<MutationResult<contracts::RecoverableWorkflowDeletionRecord>, NativeDataError>
stage_workflow_deletion(const WorkflowStore& store, std::string_view operation_id,
                        std::string_view workflow_id) {
  using Staged = std::expected<contracts::RecoverableWorkflowDeletionRecord, NativeDataError>;
  auto ids = checked_ids(operation_id, workflow_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const foundation::Json request = {{"workflowId", ids->workflow_id}};
  return mutate_existing<contracts::RecoverableWorkflowDeletionRecord>(
      store.data(), ids->operation_id, "workflow.delete.stage", kEntity, ids->workflow_id,
      request, [&](const MutationContext& context) -> Staged {
        auto workflow = select_workflow_record(context.connection, ids->workflow_id);
        if (!workflow) return std::unexpected(std::move(workflow.error()));
        auto purge_after = insert_staged_deletion(
            context.connection, kStagingTable, "workflow_id", ids->workflow_id,
            ids->operation_id, context.now_ms, WORKFLOW_DELETION_UNDO_WINDOW_MS, kEntity);
        if (!purge_after) return std::unexpected(std::move(purge_after.error()));
        return contracts::RecoverableWorkflowDeletionRecord{std::move(*workflow), context.now_ms,
                                                            *purge_after};
      });
}

std::expected<MutationResult<data::WorkflowRecord>, NativeDataError> undo_workflow_deletion(
    const WorkflowStore& store, std::string_view operation_id, std::string_view workflow_id) {
  auto ids = checked_ids(operation_id, workflow_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const foundation::Json request = {{"workflowId", ids->workflow_id}};
  return mutate_existing<data::WorkflowRecord>(
      store.data(), ids->operation_id, "workflow.delete.undo", kEntity, ids->workflow_id, request,
      [&](const MutationContext& context) -> std::expected<data::WorkflowRecord, NativeDataError> {
        auto removed = remove_staged_deletion(context.connection, kStagingTable, "workflow_id",
                                              ids->workflow_id, kStagingEntity);
        if (!removed) return std::unexpected(std::move(removed.error()));
        return select_workflow_record(context.connection, ids->workflow_id);
      });
}

std::expected<MutationResult<std::string>, NativeDataError> commit_workflow_deletion(
    const WorkflowStore& store, std::string_view operation_id, std::string_view workflow_id) {
  auto ids = checked_ids(operation_id, workflow_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const foundation::Json request = {{"workflowId", ids->workflow_id}};
  return mutate_existing<std::string>(
      store.data(), ids->operation_id, "workflow.delete.commit", kEntity, ids->workflow_id,
      request, [&](const MutationContext& context) -> std::expected<std::string, NativeDataError> {
        Connection& connection = context.connection;
        if (auto staged = require_exists(connection, kStagingTable, "workflow_id",
                                         ids->workflow_id, kStagingEntity);
            !staged) {
          return std::unexpected(std::move(staged.error()));
        }
        // Runs and routines refer to graphs without cascade, so they go first; the foreign keys
        // take step runs, occurrences, schedules, definitions and the staging row along.
        for (const char* sql : {"DELETE FROM workflow_routines WHERE workflow_id=?1",
                                "DELETE FROM workflow_instances WHERE workflow_id=?1",
                                "DELETE FROM workflow_execution_contexts WHERE workflow_id=?1",
                                "DELETE FROM workflow_graphs WHERE workflow_id=?1"}) {
          auto deleted = execute_counted(connection, sql, ids->workflow_id);
          if (!deleted) return std::unexpected(std::move(deleted.error()));
        }
        auto deleted = execute_counted(connection, "DELETE FROM workflows WHERE workflow_id=?1",
                                       ids->workflow_id);
        if (!deleted) return std::unexpected(std::move(deleted.error()));
        if (*deleted != 1) {
          return std::unexpected(NativeDataError::make(kDataPostconditionFailed,
                                                       "workflow was not permanently deleted"));
        }
        return ids->workflow_id;
      });
}

std::expected<std::vector<contracts::RecoverableWorkflowDeletionRecord>, NativeDataError>
list_recoverable_workflow_deletions(const WorkflowStore& store) {
  using Listed =
      std::expected<std::vector<contracts::RecoverableWorkflowDeletionRecord>, NativeDataError>;
  return with_connection(store.data(), [](Connection& connection) -> Listed {
    auto statement = prepare_bound(connection,
                                   "SELECT workflow_id,deleted_at_ms,purge_after_ms FROM "
                                   "recoverable_workflow_deletions ORDER BY deleted_at_ms,"
                                   "workflow_id");
    if (!statement) return std::unexpected(statement.error().storage());
    auto rows = collect_rows(*statement, [](const Statement& row) {
      return read_columns<std::string, std::int64_t, std::int64_t>(row);
    });
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<contracts::RecoverableWorkflowDeletionRecord> records;
    records.reserve(rows->size());
    for (const auto& [workflow_id, deleted_at, purge_after] : *rows) {
      auto workflow = select_workflow_record(connection, workflow_id);
      if (!workflow) return std::unexpected(std::move(workflow.error()));
      records.push_back({std::move(*workflow), deleted_at, purge_after});
    }
    return records;
  });
}

std::expected<void, NativeDataError> reconcile_expired_workflow_deletions(
    const WorkflowStore& store) {
  using Expired = std::expected<std::vector<std::tuple<std::string, std::string>>, NativeDataError>;
  const std::int64_t now_ms = store.now_ms();
  Expired expired = with_connection(store.data(), [&](Connection& connection) -> Expired {
    auto statement = prepare_bound(connection,
                                   "SELECT workflow_id,staged_operation_id FROM "
                                   "recoverable_workflow_deletions WHERE purge_after_ms<=?1 "
                                   "ORDER BY workflow_id",
                                   now_ms);
    if (!statement) return std::unexpected(statement.error().storage());
    return collect_rows(*statement, [](const Statement& row) {
      return read_columns<std::string, std::string>(row);
    });
  });
  if (!expired) return std::unexpected(std::move(expired.error()));
  for (const auto& [workflow_id, staged_operation_id] : *expired) {
    const std::string operation_id =
        std::string(kWorkflowExpiryOperationPrefix) + foundation::sha256_hex(staged_operation_id);
    auto committed = commit_workflow_deletion(store, operation_id, workflow_id);
    if (!committed) record_commit_pending(store.data(), kEntity, committed.error());
  }
  return {};
}

}  // namespace vask::data::store::workflow_store
