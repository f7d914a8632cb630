// Runs moved by the run store as the engine would: a receipt for a step's effect, and a step taken
// from pending to verified.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"
#include "execution/receipts/native_receipt.hpp"

namespace vask::data::store::workflow_store::workflow_test {

// A successful receipt bound to `effect_digest` without an expectation digest.
inline execution::receipts::NativeReceipt receipt_for(std::string_view effect_digest) {
  execution::receipts::NativeReceipt receipt;
  receipt.receipt_id = "receipt-1";
  receipt.turn_id = kTurnId;
  receipt.execution_id = "execution-1";
  receipt.capability_id = "notes.create";
  receipt.effect_digest = std::string(effect_digest);
  receipt.decision_digest = hex64('d');
  receipt.retry_state = "none";
  receipt.router_model_id = "router";
  return receipt;
}

// Reserves, starts and verifies step `index` of `graph` in `instance_id` with `receipt` (by
// default receipt_for the step's effect digest).
inline void verify_effect_step(
    const WorkflowStore& store, const contracts::CompiledWorkflowGraph& graph,
    const std::string& instance_id, std::size_t index,
    std::optional<execution::receipts::NativeReceipt> receipt = std::nullopt) {
  const std::string step_id = contracts::step_binding(graph.steps[index]).step_id;
  const std::string digest = effect_digest_of(graph, index);
  auto reserved = reserve_workflow_step(store, instance_id, step_id, digest);
  ASSERT_TRUE(reserved && std::holds_alternative<StepReserved>(*reserved));
  ASSERT_TRUE(mark_workflow_step_running(store, instance_id, step_id));
  if (!receipt) receipt = receipt_for(digest);
  auto completed =
      complete_workflow_step(store, instance_id, step_id, digest, receipt->effect_digest, *receipt);
  ASSERT_TRUE(completed) << completed.error().text();
}

}  // namespace vask::data::store::workflow_store::workflow_test
