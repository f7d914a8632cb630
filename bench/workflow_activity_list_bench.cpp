// The cost of the activity list as completed workflow runs pile up (a routine every minute makes
// 43,200 runs a month): every completed run that can be shown is verified again, and no other.
// ListWith50000Runs reports cost_vs_200_runs: its time per listing over 50,000 completed
// three-step runs and 200 chats divided by ListWith200Runs's over 200 runs and the same chats,
// which runs first in the same process. The goal is at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "data/store/conversation/conversation_activity.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/workflow_store/activity_list.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_store.hpp"
#include "platform/keychain.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace fs = std::filesystem;
namespace contracts = workflow::contracts;

constexpr int kChats = 200;
constexpr int kShownRuns = 200;

contracts::CompiledEffectStep note_step(const std::string& step_id) {
  contracts::CompiledEffectStep step;
  step.step_id = step_id;
  step.goal_id = "g1";
  step.capability_id = "notes.create";
  if (step_id != "a") step.depends_on = {std::string(1, static_cast<char>(step_id[0] - 1))};
  step.arguments = execution::arguments::ResolvedExecutionArguments::create(
                       "notes.create", "create_note", foundation::Json{{"title", step_id}})
                       .value();
  auto& effect = step.effect;
  effect.operation = "create_note";
  effect.capability_id = "notes.create";
  effect.canonical_resources = {{"note", "notes://default/" + step_id, std::nullopt}};
  effect.data_classes = {"user_content"};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = execution::effects::Reversibility::reversible;
  effect.origin_turn_id = "turn_bench";
  effect.proposed_action_id = "action-" + step_id;
  effect.resolved_argument_digest = step.arguments.digest().value();
  effect.idempotency_key = "turn_bench/" + step_id;
  return step;
}

contracts::CompiledWorkflowGraph three_step_graph() {
  contracts::CompiledWorkflowGraph graph;
  graph.workflow_id = "workflow_bench";
  graph.origin_turn_id = "turn_bench";
  graph.decision_digest = std::string(64, 'd');
  graph.capability_manifest_version = "v1";
  graph.name = "Every minute";
  for (const char* step : {"a", "b", "c"}) graph.steps.push_back(note_step(step));
  return graph;
}

void must(bool done) {
  if (!done) std::abort();
}

// A store of 200 chats and `runs` completed three-step runs: the newest 200 run through the run
// store, the older ones copied from the first of them.
DataStore make_store(const fs::path& folder, int runs) {
  auto keychain = platform::open_keychain_file_store(folder / "keychain");
  must(keychain.has_value());
  auto opened = DataStore::open_with_logger(folder / "data", nullptr, *keychain);
  must(opened.has_value());
  for (int i = 0; i < kChats; ++i) {
    auto chat = create_chat_session(*opened, {fmt::format("chat-{}", i), {}, {}, {}, {}}, {});
    must(chat.has_value());
    must(begin_chat_activity(*opened, fmt::format("turn_chat_{}", i), chat->value.id).has_value());
  }
  const WorkflowStore store(*opened);
  const auto graph = three_step_graph();
  must(save_compiled_workflow(store, graph).has_value());
  std::string first;
  for (int i = 0; i < kShownRuns; ++i) {
    auto run = create_workflow_instance(store, graph, fmt::format("run-{}", i));
    must(run.has_value());
    if (first.empty()) first = run->instance_id;
    for (std::size_t s = 0; s < graph.steps.size(); ++s) {
      const auto& step = std::get<contracts::CompiledEffectStep>(graph.steps[s]);
      const std::string digest = step.effect.digest().value();
      must(reserve_workflow_step(store, run->instance_id, step.step_id, digest).has_value());
      must(mark_workflow_step_running(store, run->instance_id, step.step_id).has_value());
      execution::receipts::NativeReceipt receipt;
      receipt.receipt_id = fmt::format("receipt-{}-{}", i, s);
      receipt.turn_id = "turn_bench";
      receipt.execution_id = receipt.receipt_id;
      receipt.capability_id = "notes.create";
      receipt.effect_digest = digest;
      receipt.decision_digest = graph.decision_digest;
      receipt.retry_state = "none";
      receipt.router_model_id = "router";
      must(complete_workflow_step(store, run->instance_id, step.step_id, digest, digest, receipt)
               .has_value());
    }
    must(complete_workflow_instance(store, run->instance_id, foundation::Json(nullptr))
             .has_value());
  }
  const std::string copies = fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{0}) "
      "INSERT INTO workflow_instances(instance_id,workflow_id,workflow_version,run_key,"
      "origin_turn_id,decision_digest,capability_manifest_version,state,output_json,"
      "created_at_ms,updated_at_ms,completed_at_ms) SELECT 'workflow_instance_old_'||i,"
      "workflow_id,workflow_version,'old-'||i,origin_turn_id,decision_digest,"
      "capability_manifest_version,'completed','null',1,1+i%1000,1+i%1000 FROM n, "
      "workflow_instances WHERE instance_id='{1}';"
      "INSERT INTO workflow_step_runs(instance_id,step_id,ordinal,goal_id,capability_id,"
      "depends_on_json,state,effect_json,effect_digest,arguments_json,argument_digest,"
      "missing_fields_json,receipt_json,receipt_digest) SELECT i.instance_id,s.step_id,"
      "s.ordinal,s.goal_id,s.capability_id,s.depends_on_json,s.state,s.effect_json,"
      "s.effect_digest,s.arguments_json,s.argument_digest,s.missing_fields_json,s.receipt_json,"
      "s.receipt_digest FROM workflow_instances i, workflow_step_runs s WHERE "
      "i.instance_id GLOB 'workflow_instance_old_*' AND s.instance_id='{1}'",
      runs - kShownRuns, first);
  if (runs > kShownRuns) {
    using Done = std::expected<void, NativeDataError>;
    Done copied = with_connection(*opened, [&](Connection& connection) -> Done {
      if (!connection.execute_batch(copies.c_str())) std::abort();
      return {};
    });
    must(copied.has_value());
  }
  return std::move(*opened);
}

const fs::path& bench_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vask-activity-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::canonical(pattern);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(bench_folder(), ignored);
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

double reference_seconds = 0.0;

double list_seconds(benchmark::State& state, const DataStore& store) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto listed = list_activity_records(store);
    if (!listed || listed->size() != 200) {
      state.SkipWithError("listing failed");
      return 0.0;
    }
    for (const auto& entry : *listed) {
      if (entry.state == activity::ActivityState::recovery_required) {
        state.SkipWithError("a completed run did not verify");
        return 0.0;
      }
    }
    benchmark::DoNotOptimize(*listed);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(state.iterations());
}

void ListWith200Runs(benchmark::State& state) {
  static const DataStore store = make_store(bench_folder() / "small", kShownRuns);
  reference_seconds = list_seconds(state, store);
}
BENCHMARK(ListWith200Runs)->Unit(benchmark::kMillisecond);

void ListWith50000Runs(benchmark::State& state) {
  static const DataStore store = make_store(bench_folder() / "large", 50000);
  const double seconds = list_seconds(state, store);
  if (reference_seconds > 0.0) state.counters["cost_vs_200_runs"] = seconds / reference_seconds;
}
BENCHMARK(ListWith50000Runs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::data::store::workflow_store
