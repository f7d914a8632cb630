// A store of its own for one workflow store test, read through a hand-moved clock, and small
// well-formed workflows: a graph of effect steps (or one of each kind), the snapshot and execution
// context it was compiled in, and an authoring definition that belongs to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "data/store/store_fixture.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/clock.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/proposal_records.hpp"

namespace vask::data::store::workflow_store::workflow_test {

namespace contracts = workflow::contracts;

inline constexpr std::int64_t kStartMs = 1'800'000'000'000;
inline constexpr const char* kTurnId = "turn_1";
inline constexpr const char* kWorkflowId = "workflow_alpha";

inline std::string hex64(char digit) { return std::string(64, digit); }

// An effect step writing `step_id`'s own note; valid, so its digests compute.
inline contracts::CompiledEffectStep effect_step(const std::string& step_id,
                                                 std::vector<std::string> depends_on = {}) {
  contracts::CompiledEffectStep step;
  step.step_id = step_id;
  step.goal_id = "g1";
  step.capability_id = "notes.create";
  step.depends_on = std::move(depends_on);
  step.arguments = execution::arguments::ResolvedExecutionArguments::create(
                       "notes.create", "create_note",
                       foundation::Json::object({{"title", step_id}}))
                       .value();
  execution::effects::EffectDescriptorV0& effect = step.effect;
  effect.operation = "create_note";
  effect.capability_id = "notes.create";
  effect.canonical_resources = {{"note", "notes://default/" + step_id, std::nullopt}};
  effect.data_classes = {"user_content"};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = execution::effects::Reversibility::reversible;
  effect.origin_turn_id = kTurnId;
  effect.proposed_action_id = "action-" + step_id;
  effect.resolved_argument_digest = step.arguments.digest().value();
  effect.idempotency_key = std::string(kTurnId) + "/" + step_id;
  return step;
}

inline std::string effect_digest_of(const contracts::CompiledWorkflowGraph& graph,
                                    std::size_t index) {
  return std::get<contracts::CompiledEffectStep>(graph.steps.at(index)).effect.digest().value();
}

// `count` effect steps a, b, c ... each depending on the one before.
inline contracts::CompiledWorkflowGraph effect_graph(std::size_t count = 1,
                                                     const std::string& workflow_id = kWorkflowId,
                                                     std::uint32_t version = 1) {
  contracts::CompiledWorkflowGraph graph;
  graph.workflow_id = workflow_id;
  graph.workflow_version = version;
  graph.origin_turn_id = kTurnId;
  graph.decision_digest = hex64('d');
  graph.capability_manifest_version = "v1";
  graph.name = "Morning notes";
  graph.description = "Writes notes";
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::string> depends_on;
    if (i > 0) depends_on.push_back(std::string(1, static_cast<char>('a' + i - 1)));
    graph.steps.push_back(effect_step(std::string(1, static_cast<char>('a' + i)), depends_on));
  }
  return graph;
}

// An effect step "a", a deferred step "b" and a pause step "c".
inline contracts::CompiledWorkflowGraph mixed_graph() {
  contracts::CompiledWorkflowGraph graph = effect_graph(1);
  contracts::CompiledDeferredStep deferred;
  deferred.step_id = "b";
  deferred.goal_id = "g1";
  deferred.capability_id = "apple.mail.send";
  deferred.depends_on = {"a"};
  deferred.model_arguments = foundation::Json::object({{"to", "x"}});
  graph.steps.push_back(deferred);
  contracts::CompiledPauseStep pause;
  pause.step_id = "c";
  pause.goal_id = "g1";
  pause.capability_id = "computer.type";
  pause.depends_on = {"b"};
  pause.reason = contracts::WorkflowPauseReason::external_configuration;
  pause.missing_fields = {"reference"};
  graph.steps.push_back(pause);
  return graph;
}

inline routing::TurnSnapshot snapshot_for(const contracts::CompiledWorkflowGraph& graph) {
  routing::TurnSnapshot snapshot;
  snapshot.turn_id = graph.origin_turn_id;
  snapshot.session_id = "session-1";
  snapshot.user_prompt = "write my notes";
  snapshot.capability_manifest_version = graph.capability_manifest_version;
  return snapshot;
}

inline routing::TurnExecutionContext context_for(const contracts::CompiledWorkflowGraph& graph) {
  routing::TurnExecutionContext context;
  context.original_user_request = "write my notes";
  context.decision.turn_id = graph.origin_turn_id;
  context.capability_ids = {"notes.create"};
  return context;
}

inline contracts::WorkflowAuthoringDefinition definition_for(
    const contracts::CompiledWorkflowGraph& graph) {
  contracts::WorkflowAuthoringDefinition definition;
  definition.workflow_id = graph.workflow_id;
  definition.workflow_version = graph.workflow_version;
  definition.name = graph.name;
  definition.description = graph.description;
  return definition;
}

// A store opened in a fresh folder, with the workflow store over it on a manual clock.
struct WorkflowStoreTest : ::testing::Test {
  void SetUp() override {
    auto opened = root.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    data.emplace(std::move(*opened));
    store.emplace(*data, WorkflowStoreOptions{clock});
  }

  // The first column of the one row of `sql` as text ("<none>" without a row).
  std::string scalar(const std::string& sql) {
    using Read = std::expected<std::string, NativeDataError>;
    Read read = with_connection(*data, [&](Connection& connection) -> Read {
      auto value = query_single_row(connection, sql, [](const Statement& row) {
        return row.column_text(0);
      });
      if (!value) return std::string("<none>");
      return *value;
    });
    return read ? *read : read.error().text();
  }

  void execute(const std::string& sql) { store_test::execute_or_fail(*data, sql.c_str()); }

  store_test::StoreRoot root;
  std::shared_ptr<foundation::ManualClock> clock =
      std::make_shared<foundation::ManualClock>(kStartMs);
  std::optional<DataStore> data;
  std::optional<WorkflowStore> store;
};

}  // namespace vask::data::store::workflow_store::workflow_test
