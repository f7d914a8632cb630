#include "data/workflow_store/definition_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/workflow_store/workflow_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

using DefinitionStoreTest = WorkflowStoreTest;

AuthoredWorkflowSave authored(std::string_view operation_id, std::string_view operation,
                              std::optional<std::uint32_t> expected_version,
                              const contracts::CompiledWorkflowGraph& graph,
                              const routing::TurnSnapshot& snapshot,
                              const routing::TurnExecutionContext& context,
                              const contracts::WorkflowAuthoringDefinition& definition) {
  return AuthoredWorkflowSave{operation_id, operation, std::nullopt, expected_version,
                              graph,        snapshot,  context,      definition};
}

TEST_F(DefinitionStoreTest, AGraphSavedTwiceKeepsOneRowAndAnotherGraphForTheVersionConflicts) {
  const auto graph = effect_graph(2);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  EXPECT_EQ(scalar("SELECT CAST(count(*) AS TEXT) FROM workflow_graphs"), "1");
  EXPECT_EQ(scalar("SELECT state FROM workflows"), "ready");

  auto other = graph;
  other.name = "Evening notes";
  auto refused = save_compiled_workflow(*store, other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_definition_conflict");
  EXPECT_EQ(scalar("SELECT name FROM workflows"), "Morning notes");

  auto loaded = load_compiled_workflow(*store, kWorkflowId, 1);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, graph);
  auto absent = load_compiled_workflow(*store, kWorkflowId, 2);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST_F(DefinitionStoreTest, AnOlderVersionLeavesTheProjectionAndANewerOneAdvancesIt) {
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1, kWorkflowId, 3)));
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1, kWorkflowId, 2)));
  EXPECT_EQ(scalar("SELECT CAST(version AS TEXT) FROM workflows"), "3");
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1, kWorkflowId, 4)));
  EXPECT_EQ(scalar("SELECT CAST(version AS TEXT) FROM workflows"), "4");
}

TEST_F(DefinitionStoreTest, AByteChangedInAStoredDefinitionGivesItsCorruptCode) {
  const auto graph = effect_graph(1);
  const auto snapshot = snapshot_for(graph);
  const auto context = context_for(graph);
  const auto definition = definition_for(graph);
  ASSERT_TRUE(persist_authored_workflow(
      *store, authored("op-create", "workflow.create", std::nullopt, graph, snapshot, context,
                       definition)));
  struct Case {
    const char* edit;
    const char* undo;
    const char* code;
  };
  const Case cases[] = {
      {"UPDATE workflow_graphs SET graph_json=replace(graph_json,'Morning','Mourning')",
       "UPDATE workflow_graphs SET graph_json=replace(graph_json,'Mourning','Morning')",
       "workflow_graph_corrupt"},
      {"UPDATE workflow_execution_contexts SET snapshot_json=replace(snapshot_json,'write','wrote')",
       "UPDATE workflow_execution_contexts SET snapshot_json=replace(snapshot_json,'wrote','write')",
       "workflow_context_corrupt"},
      {"UPDATE workflow_authoring_definitions SET "
       "definition_json=replace(definition_json,'Morning','Mourning')",
       "UPDATE workflow_authoring_definitions SET "
       "definition_json=replace(definition_json,'Mourning','Morning')",
       "workflow_authoring_definition_corrupt"},
  };
  // Each edit is checked alone: the row is put back before the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    execute(c.edit);
    auto graph_read = load_compiled_workflow(*store, kWorkflowId, 1);
    auto context_read = load_workflow_execution_context(*store, kWorkflowId, 1);
    auto definition_read = load_workflow_authoring_definition(*store, kWorkflowId, 1);
    execute(c.undo);
    std::string code = !graph_read        ? graph_read.error().code
                       : !context_read    ? context_read.error().code
                       : !definition_read ? definition_read.error().code
                                          : "none";
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(DefinitionStoreTest, AnAuthoredSaveRepeatedUnderItsIdReplaysAndVersionsAreGuarded) {
  const auto graph = effect_graph(1);
  const auto snapshot = snapshot_for(graph);
  const auto context = context_for(graph);
  const auto definition = definition_for(graph);
  auto first = persist_authored_workflow(
      *store, authored("op-create", "workflow.create", std::nullopt, graph, snapshot, context,
                       definition));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_FALSE(first->receipt.replayed);
  EXPECT_EQ(first->value.state, "ready");
  auto again = persist_authored_workflow(
      *store, authored("op-create", "workflow.create", std::nullopt, graph, snapshot, context,
                       definition));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->value, first->value);

  auto recreate = persist_authored_workflow(
      *store, authored("op-create-2", "workflow.create", std::nullopt, graph, snapshot, context,
                       definition));
  ASSERT_FALSE(recreate);
  EXPECT_EQ(recreate.error().code, "workflow_version_conflict");

  const auto v2 = effect_graph(1, kWorkflowId, 2);
  const auto v2_definition = definition_for(v2);
  auto stale = persist_authored_workflow(
      *store, authored("op-update", "workflow.update", 3u, v2, snapshot, context, v2_definition));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().code, "workflow_version_conflict");
  auto updated = persist_authored_workflow(
      *store, authored("op-update", "workflow.update", 1u, v2, snapshot, context, v2_definition));
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ(updated->value.version, 2u);

  const auto unknown = effect_graph(1, "workflow_unknown", 2);
  const auto unknown_definition = definition_for(unknown);
  auto missing = persist_authored_workflow(
      *store, authored("op-missing", "workflow.update", 1u, unknown, snapshot, context,
                       unknown_definition));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "data_not_found");
}

TEST_F(DefinitionStoreTest, AContextOfAnotherTurnOrADefinitionOfAnotherProjectIsAMismatch) {
  const auto graph = effect_graph(1);
  auto snapshot = snapshot_for(graph);
  snapshot.turn_id = "turn_2";
  auto refused = save_workflow_execution_context(*store, graph, snapshot, context_for(graph));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_context_mismatch");

  auto definition = definition_for(graph);
  definition.project_id = "project_x";
  auto authored_refusal = persist_authored_workflow(
      *store, authored("op-create", "workflow.create", std::nullopt, graph, snapshot_for(graph),
                       context_for(graph), definition));
  ASSERT_FALSE(authored_refusal);
  EXPECT_EQ(authored_refusal.error().code, "workflow_context_mismatch");
  EXPECT_EQ(scalar("SELECT CAST(count(*) AS TEXT) FROM data_mutations"), "0");
}

TEST_F(DefinitionStoreTest, AContextSavesTwiceButAnotherEnvelopeConflicts) {
  const auto graph = effect_graph(1);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  ASSERT_TRUE(save_workflow_execution_context(*store, graph, snapshot_for(graph),
                                              context_for(graph)));
  ASSERT_TRUE(save_workflow_execution_context(*store, graph, snapshot_for(graph),
                                              context_for(graph)));
  auto context = context_for(graph);
  context.original_user_request = "something else";
  auto refused = save_workflow_execution_context(*store, graph, snapshot_for(graph), context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_context_conflict");
  auto loaded = load_workflow_execution_context(*store, kWorkflowId, 1);
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->context, context_for(graph));
  auto missing = load_workflow_execution_context(*store, kWorkflowId, 9);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "data_storage_failed");
}

// A padded id would key the rows trimmed while the JSON keeps the padding: no load could match.
TEST_F(DefinitionStoreTest, AnIdWithSurroundingWhiteSpaceInsideAGraphIsRefused) {
  for (const char* padded : {"workflow_alpha ", " workflow_alpha"}) {
    SCOPED_TRACE(padded);
    const auto graph = effect_graph(1, padded);
    auto saved = save_compiled_workflow(*store, graph);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, "data_invalid_field");
    auto authored_save = persist_authored_workflow(
        *store, authored("op-padded", "workflow.create", std::nullopt, graph, snapshot_for(graph),
                         context_for(graph), definition_for(graph)));
    ASSERT_FALSE(authored_save);
    EXPECT_EQ(authored_save.error().code, "data_invalid_field");
  }
  EXPECT_EQ(scalar("SELECT CAST(count(*) AS TEXT) FROM workflows"), "0");
}

TEST_F(DefinitionStoreTest, AVersionOutsideThirtyTwoBitsFailsEveryReadOfTheRow) {
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1)));
  execute("UPDATE workflows SET version=4294967295");
  auto listed = list_workflows_including_archived(*store, true, std::nullopt);
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(listed->at(0).version, 4294967295u);
  execute("UPDATE workflows SET version=4294967296");
  auto refused = list_workflows_including_archived(*store, true, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "data_storage_failed");
  EXPECT_NE(refused.error().diagnostic.find("persisted workflow.version has an unsupported value"),
            std::string::npos)
      << refused.error().diagnostic;
}

TEST_F(DefinitionStoreTest, TheListLeavesOutArchivedOnRequestAndOrdersTiesById) {
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1, "workflow_b")));
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1, "workflow_a")));
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1, "workflow_c")));
  execute("UPDATE workflows SET state='archived' WHERE workflow_id='workflow_c'");
  auto all = list_workflows_including_archived(*store, true, std::nullopt);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(all->at(0).workflow_id, "workflow_a");
  auto live = list_workflows_including_archived(*store, false, std::nullopt);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->size(), 2u);
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
