// Workflow runs across a crash, through the program: a process killed with one step reserved,
// another running and a routine lease held leaves work the next start recovers, and the activity list shows them beside a
// run completed through the file capabilities, re-verifying that run's receipt on every listing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>

#include "data/commands/invoke_session.hpp"
#include "data/store/store_fixture.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/routine_store.hpp"
#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"
#include "execution/files/file_registry_fixture.hpp"
#include "execution/files/file_resolver.hpp"
#include "foundation/clock.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/internal/store_opening.hpp"
#include "platform/paths.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::lib {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
namespace workflows = data::store::workflow_store;
namespace fixture = data::store::workflow_store::workflow_test;
namespace contracts = workflow::contracts;

// A one-step workflow that writes ~/Documents/plan.txt, resolved against `folders`.
contracts::CompiledWorkflowGraph file_write_graph(const execution::files::HomeFolders& folders) {
  auto context = execution::files::resolver::FileEffectContext::create(
      "turn_1", "action-a", "workflow_files/a");
  auto call = execution::files::resolver::resolve_file_write(
      *context, {"~/Documents/plan.txt", "step one\n"}, folders);
  EXPECT_TRUE(call.has_value()) << (call ? "" : call.error().code);
  contracts::CompiledWorkflowGraph graph = fixture::effect_graph(1, "workflow_files");
  auto& step = std::get<contracts::CompiledEffectStep>(graph.steps[0]);
  step.capability_id = call->effect.capability_id;
  step.effect = call->effect;
  step.arguments = call->arguments;
  return graph;
}

// The activity entry of `instance_id`, or null.
Json entry_of(const Json& activity, const std::string& instance_id) {
  for (const Json& entry : activity) {
    if (entry.value("workflowInstanceId", Json()) == instance_id) return entry;
  }
  return nullptr;
}

TEST(WorkflowRecoveryTest, AKilledRunIsRecoveredAndACompletedRunKeepsItsReceiptUntilTampered) {
  test_support::ProgramSandbox sandbox;
  test_support::TempDir journal;
  auto paths = platform::resolve_app_paths(platform::Environment(
      {{"VASK_ZELK2_ISOLATED_DATA_ROOT", sandbox.data_root().string()}}));
  ASSERT_TRUE(paths.has_value());
  const fs::path home = fs::canonical(sandbox.home());
  fs::create_directories(home / "Documents");
  execution::files::HomeFolders folders;
  folders.home = home;
  folders.private_folders = {sandbox.data_root()};

  const auto crash_graph = fixture::effect_graph(1);
  const std::string crash_digest = fixture::effect_digest_of(crash_graph, 0);
  std::string completed_id, reserved_id, running_id;
  const std::int64_t lease_claimed_at_ms = foundation::unix_time_ms_i64() - 60'000;
  {
    auto store = open_application_store(*paths, nullptr);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    const workflows::WorkflowStore workflow_store(*store);

    const auto graph = file_write_graph(folders);
    auto saved = workflows::save_compiled_workflow(workflow_store, graph);
    ASSERT_TRUE(saved) << saved.error().text();
    auto run = workflows::create_workflow_instance(workflow_store, graph, "run-files");
    ASSERT_TRUE(run);
    completed_id = run->instance_id;
    const auto& step = std::get<contracts::CompiledEffectStep>(graph.steps[0]);
    const std::string digest = step.effect.digest().value();
    auto reserved = workflows::reserve_workflow_step(workflow_store, completed_id, "a", digest);
    ASSERT_TRUE(reserved && std::holds_alternative<workflows::StepReserved>(*reserved));
    ASSERT_TRUE(workflows::mark_workflow_step_running(workflow_store, completed_id, "a"));
    auto registry = execution::files::testing::file_registry(journal.path(), {folders, {}});
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    context.decision.turn_id = graph.origin_turn_id;
    routing::TurnSnapshot snapshot = routing::testing::valid_snapshot();
    snapshot.turn_id = graph.origin_turn_id;
    auto executed = registry.execute(snapshot, context, step.effect,
                                     step.arguments);
    ASSERT_TRUE(executed.has_value()) << executed.error().message();
    ASSERT_EQ(executed->receipt.status, execution::receipts::NativeReceiptStatus::success);
    auto completed = workflows::complete_workflow_step(workflow_store, completed_id, "a", digest,
                                                       executed->receipt.effect_digest,
                                                       executed->receipt);
    ASSERT_TRUE(completed) << completed.error().text();
    ASSERT_TRUE(workflows::complete_workflow_instance(workflow_store, completed_id,
                                                      Json::object()));

    ASSERT_TRUE(workflows::save_compiled_workflow(workflow_store, crash_graph));
    auto reserved_run = workflows::create_workflow_instance(workflow_store, crash_graph, "r-1");
    auto running_run = workflows::create_workflow_instance(workflow_store, crash_graph, "r-2");
    ASSERT_TRUE(reserved_run && running_run);
    reserved_id = reserved_run->instance_id;
    running_id = running_run->instance_id;
    workflows::CreateRoutineSpec routine;
    routine.routine_id = "routine_crash";
    routine.workflow_id = crash_graph.workflow_id;
    routine.schedule = contracts::FixedIntervalSchedule{lease_claimed_at_ms, 60'000};
    ASSERT_TRUE(workflows::create_workflow_routine(
        workflow_store, routine,
        {fixture::snapshot_for(crash_graph), fixture::context_for(crash_graph)}));
  }
  EXPECT_EQ(test_support::read_text_file(home / "Documents/plan.txt"), "step one\n");

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto store = open_application_store(*paths, nullptr);
    if (!store) ::_exit(2);
    const workflows::WorkflowStore workflow_store(*store);
    if (!workflows::reserve_workflow_step(workflow_store, reserved_id, "a", crash_digest) ||
        !workflows::reserve_workflow_step(workflow_store, running_id, "a", crash_digest) ||
        !workflows::mark_workflow_step_running(workflow_store, running_id, "a")) {
      ::_exit(3);
    }
    // A lease that ran out while its owner was gone.
    auto leased = workflows::claim_due_routine(workflow_store, "routine_crash",
                                               lease_claimed_at_ms, 1'000);
    if (!leased || !*leased) {
      ::_exit(3);
    }
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char signal_byte = 0;
  ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1) << "the child did not reach its steps";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  {
    data::commands::test::InvokeSession session(sandbox);
    const Json activity = session.ok("list_activity_records", Json::object());
    EXPECT_EQ(entry_of(activity, running_id)["state"], "recovery_required");
    EXPECT_EQ(entry_of(activity, reserved_id)["state"], "queued");
    const Json completed = entry_of(activity, completed_id);
    EXPECT_EQ(completed["state"], "completed");
    EXPECT_EQ(completed["receiptCount"], 1);
  }
  const auto lines = test_support::split_lines(test_support::read_text_file(
      sandbox.data_root() / "diagnostics" / "activity-v1.jsonl"));
  const auto recovered = std::ranges::count_if(lines, [](const std::string& line) {
    return line.find(R"("event":"workflow.recovered")") != std::string::npos;
  });
  EXPECT_EQ(recovered, 1);
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.find(R"("resetReservedSteps":1,"quarantinedRunningSteps":1,)"
                     R"("recoveredRoutineLeases":1)") !=
           std::string::npos;
  }));

  {
    auto store = open_application_store(*paths, nullptr);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    // One byte of the receipt's turn id; the receipt still reads, its digest no longer matches.
    data::store::store_test::execute_or_fail(
        *store, ("UPDATE workflow_step_runs SET receipt_json=replace(receipt_json,"
                 "'\"turnId\":\"turn_1\"','\"turnId\":\"turn_2\"') WHERE instance_id='" +
                 completed_id + "'")
                    .c_str());
  }
  data::commands::test::InvokeSession session(sandbox);
  const Json activity = session.ok("list_activity_records", Json::object());
  const Json tampered = entry_of(activity, completed_id);
  EXPECT_EQ(tampered["state"], "recovery_required");
  EXPECT_EQ(entry_of(activity, running_id)["state"], "recovery_required");
}

}  // namespace
}  // namespace vask::lib
