// The application's workflows through the program: list_workflows shows a stored workflow and
// hides it once its deletion is staged; an opening past the undo window deletes it for good;
// list_activity_records shows its runs.
#include <gtest/gtest.h>

#include <string>

#include "data/commands/invoke_session.hpp"
#include "data/store/store_fixture.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_deletion.hpp"
#include "data/workflow_store/workflow_fixture.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/internal/store_opening.hpp"
#include "platform/paths.hpp"

namespace vask::lib {
namespace {

using foundation::Json;
namespace workflows = data::store::workflow_store;
namespace fixture = data::store::workflow_store::workflow_test;

std::string count(const data::store::DataStore& store, const std::string& table) {
  using Read = std::expected<std::string, data::NativeDataError>;
  Read read = data::store::with_connection(store, [&](data::store::Connection& c) -> Read {
    auto value = data::store::query_single_row(
        c, "SELECT CAST(count(*) AS TEXT) FROM " + table,
        [](const data::store::Statement& row) { return row.column_text(0); });
    if (!value) return std::unexpected(value.error().storage());
    return *value;
  });
  return read ? *read : read.error().text();
}

TEST(WorkflowStoreOpeningTest, AStagedWorkflowIsHiddenAndGoneAfterTheWindow) {
  test_support::ProgramSandbox sandbox;
  auto paths = platform::resolve_app_paths(platform::Environment(
      {{"VASK_ZELK2_ISOLATED_DATA_ROOT", sandbox.data_root().string()}}));
  ASSERT_TRUE(paths.has_value());
  std::string instance_id;
  {
    auto store = open_application_store(*paths, nullptr);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    const workflows::WorkflowStore workflow_store(*store);
    const auto graph = fixture::effect_graph(1);
    ASSERT_TRUE(workflows::save_compiled_workflow(workflow_store, graph));
    auto run = workflows::create_workflow_instance(workflow_store, graph, "run-1");
    ASSERT_TRUE(run);
    instance_id = run->instance_id;
  }
  {
    data::commands::test::InvokeSession session(sandbox);
    const Json listed = session.ok("list_workflows", Json::object());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["workflowId"], fixture::kWorkflowId);
    const Json activity = session.ok("list_activity_records", Json::object());
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0]["workflowInstanceId"], instance_id);
    EXPECT_EQ(activity[0]["state"], "queued");
  }
  {
    auto store = open_application_store(*paths, nullptr);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    ASSERT_TRUE(workflows::stage_workflow_deletion(workflows::WorkflowStore(*store), "op-stage",
                                                   fixture::kWorkflowId));
  }
  {
    data::commands::test::InvokeSession session(sandbox);
    EXPECT_EQ(session.ok("list_workflows", Json{{"includeArchived", true}}), Json::array());
  }
  {
    // Still inside its window: the opening kept it.
    auto store = open_application_store(*paths, nullptr);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_EQ(count(*store, "workflows"), "1");
    data::store::store_test::execute_or_fail(
        *store, "UPDATE recoverable_workflow_deletions SET deleted_at_ms=0,purge_after_ms=1");
  }
  auto reopened = open_application_store(*paths, nullptr);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  for (const char* table : {"workflows", "workflow_graphs", "workflow_instances",
                            "workflow_step_runs", "recoverable_workflow_deletions"}) {
    EXPECT_EQ(count(*reopened, table), "0") << table;
  }
  EXPECT_EQ(count(*reopened, "data_mutations"), "2");
}

}  // namespace
}  // namespace vask::lib
