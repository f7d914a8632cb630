#include "data/workflow_store/recovery_stage.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

TEST(RecoveryStageTest, OneEventCarriesTheWorkflowAndActivityCounts) {
  store_test::StoreRoot root;
  launch::ActivityLogSettings settings;
  settings.data_root = root.folder.path();
  auto logger = launch::ActivityLogger::create(std::move(settings));
  auto opened = DataStore::open_with_logger(root.data_dir(), logger, root.keychain);
  ASSERT_TRUE(opened) << opened.error().text();
  WorkflowStore store(*opened);
  const auto graph = effect_graph(1);
  ASSERT_TRUE(save_compiled_workflow(store, graph));
  auto reserved_run = create_workflow_instance(store, graph, "run-reserved");
  auto running_run = create_workflow_instance(store, graph, "run-running");
  ASSERT_TRUE(reserved_run && running_run);
  const std::string digest = effect_digest_of(graph, 0);
  ASSERT_TRUE(reserve_workflow_step(store, reserved_run->instance_id, "a", digest));
  ASSERT_TRUE(reserve_workflow_step(store, running_run->instance_id, "a", digest));
  ASSERT_TRUE(mark_workflow_step_running(store, running_run->instance_id, "a"));

  auto recovered = run_recovery_stage(store);
  ASSERT_TRUE(recovered) << recovered.error().text();
  std::ifstream log(logger->current_log_path());
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find(R"("event":"workflow.recovered","fields":{"recoveryRequiredActivities":0,)"
                       R"("resetReservedSteps":1,"quarantinedRunningSteps":1,"recoveredRoutineLeases":0})"),
            std::string::npos)
      << lines;
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
