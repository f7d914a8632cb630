#include "data/workflow_store/workflow_deletion.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_fixture.hpp"
#include "foundation/digest.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

struct WorkflowDeletionTest : WorkflowStoreTest {
  // A workflow with an authored definition and one run.
  void stored_workflow(const std::string& workflow_id = kWorkflowId) {
    const auto graph = effect_graph(1, workflow_id);
    const auto snapshot = snapshot_for(graph);
    const auto context = context_for(graph);
    const auto definition = definition_for(graph);
    ASSERT_TRUE(persist_authored_workflow(
        *store, AuthoredWorkflowSave{"create-" + workflow_id, "workflow.create", std::nullopt,
                                     std::nullopt, graph, snapshot, context, definition}));
    ASSERT_TRUE(create_workflow_instance(*store, graph, "run-1"));
  }

  std::string count(const std::string& table) {
    return scalar("SELECT CAST(count(*) AS TEXT) FROM " + table);
  }

  // Reopens the store with only the workflow expiry pass, its time from `clock`.
  std::expected<DataStore, NativeDataError> reopen(std::shared_ptr<launch::ActivityLogger> logger) {
    data.reset();
    StoreOptions options;
    options.expiry_passes.workflows = [clock = clock](const DataStore& opened) {
      return reconcile_expired_workflow_deletions(WorkflowStore(opened, {clock}));
    };
    return DataStore::open_with_logger(root.data_dir(), std::move(logger), root.keychain,
                                       std::move(options));
  }
};

TEST_F(WorkflowDeletionTest, AStagedWorkflowIsHiddenAndUndoBringsItBack) {
  stored_workflow();
  auto staged = stage_workflow_deletion(*store, "stage-1", kWorkflowId);
  ASSERT_TRUE(staged) << staged.error().text();
  EXPECT_EQ(staged->value.purge_after_ms - staged->value.deleted_at_ms, 10000);
  auto again = stage_workflow_deletion(*store, "stage-1", kWorkflowId);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->value, staged->value);
  auto restaged = stage_workflow_deletion(*store, "stage-2", kWorkflowId);
  ASSERT_FALSE(restaged);
  EXPECT_EQ(restaged.error().code, "data_conflict");
  auto hidden = list_workflows_including_archived(*store, true, std::nullopt);
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->empty());
  auto listed = list_recoverable_workflow_deletions(*store);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);

  auto same_id_undo = undo_workflow_deletion(*store, "stage-1", kWorkflowId);
  ASSERT_FALSE(same_id_undo);
  EXPECT_EQ(same_id_undo.error().code, "data_operation_conflict");
  ASSERT_TRUE(undo_workflow_deletion(*store, "undo-1", kWorkflowId));
  auto shown = list_workflows_including_archived(*store, true, std::nullopt);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), 1u);
  auto not_staged = commit_workflow_deletion(*store, "commit-1", kWorkflowId);
  ASSERT_FALSE(not_staged);
  EXPECT_EQ(not_staged.error().entity_kind, "recoverable_workflow_deletion");
}

TEST_F(WorkflowDeletionTest, ACommitRemovesRunsGraphsAndDefinitionsAndKeepsTheJournal) {
  stored_workflow();
  ASSERT_TRUE(stage_workflow_deletion(*store, "stage-1", kWorkflowId));
  auto committed = commit_workflow_deletion(*store, "commit-1", kWorkflowId);
  ASSERT_TRUE(committed) << committed.error().text();
  EXPECT_EQ(committed->value, kWorkflowId);
  EXPECT_EQ(committed->receipt.result_digest,
            foundation::sha256_hex("\"" + std::string(kWorkflowId) + "\""));
  for (const char* table :
       {"workflows", "workflow_graphs", "workflow_authoring_definitions",
        "workflow_execution_contexts", "workflow_instances", "workflow_step_runs",
        "recoverable_workflow_deletions"}) {
    EXPECT_EQ(count(table), "0") << table;
  }
  EXPECT_EQ(count("data_mutations"), "3");
  auto replay = commit_workflow_deletion(*store, "commit-1", kWorkflowId);
  ASSERT_TRUE(replay);
  EXPECT_TRUE(replay->receipt.replayed);
}

TEST_F(WorkflowDeletionTest, ArchivingIsJournaledAndSurvivesAClockBeforeTheRowsCreation) {
  stored_workflow();
  execute("UPDATE workflows SET created_at_ms=9000000000000000,updated_at_ms=9000000000000000");
  auto archived = archive_workflow(*store, "archive-1", kWorkflowId, true);
  ASSERT_TRUE(archived) << archived.error().text();
  EXPECT_EQ(archived->value.state, "archived");
  auto other_flag = archive_workflow(*store, "archive-1", kWorkflowId, false);
  ASSERT_FALSE(other_flag);
  EXPECT_EQ(other_flag.error().code, "data_operation_conflict");
  auto restored = archive_workflow(*store, "restore-1", "  workflow_alpha ", false);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(restored->value.state, "ready");
  auto unknown = archive_workflow(*store, "archive-2", "workflow_unknown", true);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "data_not_found");
  auto bad_prefix = archive_workflow(*store, "archive-3", "flow_alpha", true);
  ASSERT_FALSE(bad_prefix);
  EXPECT_EQ(bad_prefix.error().code, "data_invalid_field");
}

TEST_F(WorkflowDeletionTest, AnOpeningPastTheWindowCommitsTheStagingAndOnlyThat) {
  stored_workflow("workflow_expired");
  stored_workflow("workflow_recent");
  auto expired = stage_workflow_deletion(*store, "stage-expired", "workflow_expired");
  ASSERT_TRUE(expired);
  const std::int64_t purge_after = expired->value.purge_after_ms;
  ASSERT_TRUE(stage_workflow_deletion(*store, "stage-recent", "workflow_recent"));
  execute("UPDATE recoverable_workflow_deletions SET purge_after_ms=" +
          std::to_string(purge_after + 1) + " WHERE workflow_id='workflow_recent'");
  clock->set(purge_after);
  auto reopened = reopen(nullptr);
  ASSERT_TRUE(reopened) << reopened.error().text();
  data.emplace(std::move(*reopened));
  EXPECT_EQ(scalar("SELECT workflow_id FROM recoverable_workflow_deletions"), "workflow_recent");
  EXPECT_EQ(scalar("SELECT group_concat(workflow_id) FROM workflows"), "workflow_recent");
  EXPECT_EQ(scalar("SELECT operation_id FROM data_mutations WHERE operation='workflow.delete."
                   "commit'"),
            "workflow-expiry:" + foundation::sha256_hex("stage-expired"));
}

TEST_F(WorkflowDeletionTest, ADeletionThatCannotCommitLeavesTheOpeningWorking) {
  stored_workflow();
  auto staged = stage_workflow_deletion(*store, "stage-1", kWorkflowId);
  ASSERT_TRUE(staged);
  // The expiry commit's operation id is already taken by another write.
  execute("INSERT INTO data_mutations(operation_id,operation,request_digest,entity_kind,"
          "entity_id,result_json,result_digest,committed_at_ms) VALUES('workflow-expiry:" +
          foundation::sha256_hex("stage-1") + "','other.write','" + hex64('0') +
          "','workflow','x','\"x\"','" + foundation::sha256_hex("\"x\"") + "',1)");
  clock->set(staged->value.purge_after_ms);
  launch::ActivityLogSettings settings;
  settings.data_root = root.folder.path();
  auto logger = launch::ActivityLogger::create(std::move(settings));
  auto reopened = reopen(logger);
  ASSERT_TRUE(reopened) << reopened.error().text();
  data.emplace(std::move(*reopened));
  EXPECT_EQ(count("recoverable_workflow_deletions"), "1");
  std::ifstream log(logger->current_log_path());
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find(R"("event":"recoverable_deletion.commit_pending","fields":{"entityKind":)"
                       R"("workflow","code":"data_operation_conflict")"),
            std::string::npos)
      << lines;
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
