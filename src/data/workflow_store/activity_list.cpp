#include "data/workflow_store/activity_list.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "data/store/conversation/conversation_activity.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/workflow_evidence.hpp"
#include "data/workflow_store/workflow_rows.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;
using activity::ActivityRecord;
using activity::ActivityState;

bool newer_first(const ActivityRecord& left, const ActivityRecord& right) {
  if (left.updated_at_ms != right.updated_at_ms) return left.updated_at_ms > right.updated_at_ms;
  return left.activity_id < right.activity_id;
}

ActivityState activity_state(contracts::WorkflowInstanceStatus status) {
  using enum contracts::WorkflowInstanceStatus;
  switch (status) {
    case pending: return ActivityState::queued;
    case running: return ActivityState::running;
    case paused: return ActivityState::waiting;
    case completed: return ActivityState::completed;
    case failed: return ActivityState::failed;
    case recovery_required: return ActivityState::recovery_required;
    case cancelled: return ActivityState::cancelled;
  }
  return ActivityState::recovery_required;
}

ActivityRecord run_entry(const contracts::WorkflowInstanceRecord& run,
                         const std::map<std::string, std::string, std::less<>>& names) {
  ActivityRecord record;
  record.activity_id = activity_id("workflow", run.instance_id);
  record.kind = activity::ActivityKind::workflow_run;
  record.state = activity_state(run.status);
  auto name = names.find(run.workflow_id);
  record.title = name == names.end() ? std::string() : name->second;
  record.workflow_id = run.workflow_id;
  record.workflow_instance_id = run.instance_id;
  record.result_target = activity::ActivityResultTarget::workflows;
  if (run.status == contracts::WorkflowInstanceStatus::failed) {
    record.failure_category = activity_failure_category(run.error_code.value_or(""), "workflow");
  }
  record.created_at_ms = run.created_at_ms;
  record.updated_at_ms = run.updated_at_ms;
  return record;
}

using Entries = std::expected<std::vector<ActivityRecord>, NativeDataError>;

// The runs newest first, up to `limit` of them and every run tied with the last one read: no
// later run can come before them in the list.
Entries recent_run_entries(Connection& connection, std::size_t limit) {
  auto names_statement = prepare_bound(connection, "SELECT workflow_id,name FROM workflows");
  if (!names_statement) return std::unexpected(names_statement.error().storage());
  auto names = collect_rows(*names_statement, [](const Statement& row) {
    return read_columns<std::string, std::string>(row);
  });
  if (!names) return std::unexpected(std::move(names.error()));
  std::map<std::string, std::string, std::less<>> name_of;
  for (auto& [workflow_id, name] : *names) name_of.emplace(std::move(workflow_id), std::move(name));

  auto runs = prepare_bound(connection, "SELECT " + std::string(kInstanceColumns) +
                                            " FROM workflow_instances ORDER BY updated_at_ms "
                                            "DESC,instance_id");
  if (!runs) return std::unexpected(runs.error().storage());
  std::vector<ActivityRecord> entries;
  for (;;) {
    SqlResult<bool> has_row = runs->step();
    if (!has_row) return std::unexpected(has_row.error().storage());
    if (!*has_row) break;
    auto run = workflow_instance_row(*runs);
    if (!run) return std::unexpected(run.error().storage());
    if (entries.size() >= limit && run->updated_at_ms < entries.back().updated_at_ms) break;
    entries.push_back(run_entry(*run, name_of));
  }
  return entries;
}

// A completed run is shown completed only with its evidence verified again.
void settle_completed_run(Connection& connection, ActivityRecord& entry) {
  auto evidence = validated_workflow_evidence_with_connection(connection,
                                                              *entry.workflow_instance_id);
  if (!evidence) {
    entry.state = ActivityState::recovery_required;
    return;
  }
  entry.receipt_count = evidence->receipt_count;
  entry.evidence_digest = std::move(evidence->evidence_digest);
}

}  // namespace

Entries list_activity_records(const DataStore& store) {
  auto chats = list_chat_activity_records(store);
  if (!chats) return chats;
  return with_connection(store, [&](Connection& connection) -> Entries {
    auto runs = recent_run_entries(connection, kActivityListLimit);
    if (!runs) return runs;
    std::vector<ActivityRecord> entries = std::move(*chats);
    entries.insert(entries.end(), std::make_move_iterator(runs->begin()),
                   std::make_move_iterator(runs->end()));
    std::stable_sort(entries.begin(), entries.end(), newer_first);
    if (entries.size() > kActivityListLimit) entries.resize(kActivityListLimit);
    for (ActivityRecord& entry : entries) {
      if (entry.kind == activity::ActivityKind::workflow_run &&
          entry.state == ActivityState::completed) {
        settle_completed_run(connection, entry);
      }
    }
    return entries;
  });
}

}  // namespace vask::data::store::workflow_store
