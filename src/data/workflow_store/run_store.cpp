#include "data/workflow_store/run_store.hpp"

#include <utility>

#include "data/decode_json.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/routine_rules.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;
using Done = std::expected<void, NativeDataError>;

// The run's workflows row, found through the run.
constexpr std::string_view kWorkflowOfInstance =
    "workflow_id=(SELECT workflow_id FROM workflow_instances WHERE instance_id=?1)";

NativeDataError state_conflict(std::string_view diagnostic) {
  return NativeDataError::make("workflow_state_conflict", diagnostic);
}

// Runs an update whose guard must match exactly one row; any other count is `refusal`.
template <class... Params>
Done update_guarded(Connection& connection, std::string_view sql, const NativeDataError& refusal,
                    const Params&... params) {
  auto changed = execute_counted(connection, sql, params...);
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (*changed != 1) return std::unexpected(refusal);
  return {};
}

template <class... Params>
Done execute_plain(Connection& connection, std::string_view sql, const Params&... params) {
  auto changed = execute_counted(connection, sql, params...);
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

struct EncodedBinding {
  std::string effect_json;
  std::string effect_digest;
  std::string arguments_json;
  std::string argument_digest;
};

std::expected<EncodedBinding, NativeDataError> encode_binding(
    const execution::effects::EffectDescriptorV0& effect,
    const execution::arguments::ResolvedExecutionArguments& arguments) {
  auto effect_json = encode(effect);
  if (!effect_json) return std::unexpected(std::move(effect_json.error()));
  auto effect_digest = effect.digest();
  if (!effect_digest) return std::unexpected(NativeDataError::storage(effect_digest.error().message()));
  auto arguments_json = encode(arguments);
  if (!arguments_json) return std::unexpected(std::move(arguments_json.error()));
  auto argument_digest = arguments.digest();
  if (!argument_digest) {
    return std::unexpected(NativeDataError::storage(argument_digest.error().message()));
  }
  return EncodedBinding{std::move(*effect_json), std::move(*effect_digest),
                        std::move(*arguments_json), std::move(*argument_digest)};
}

// One step-run row of the graph, as created.
struct StepRow {
  const contracts::CompiledStepBinding* binding = nullptr;
  std::string state = "pending";
  std::optional<EncodedBinding> effect;
  std::optional<std::string> pause_reason;
  std::string missing_fields_json = "[]";
};

std::expected<StepRow, NativeDataError> step_row(const contracts::CompiledWorkflowStep& step) {
  StepRow row;
  row.binding = &contracts::step_binding(step);
  if (const auto* effect = std::get_if<contracts::CompiledEffectStep>(&step)) {
    auto encoded = encode_binding(effect->effect, effect->arguments);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    row.effect = std::move(*encoded);
  } else if (const auto* pause = std::get_if<contracts::CompiledPauseStep>(&step)) {
    row.state = "paused";
    row.pause_reason = std::string(foundation::enum_text(pause->reason));
    auto missing = encode(pause->missing_fields);
    if (!missing) return std::unexpected(std::move(missing.error()));
    row.missing_fields_json = std::move(*missing);
  }
  return row;
}

Done insert_step_row(Connection& connection, std::string_view instance_id, std::int64_t ordinal,
                     const StepRow& row) {
  auto depends_on = encode(row.binding->depends_on);
  if (!depends_on) return std::unexpected(std::move(depends_on.error()));
  const EncodedBinding* bound = row.effect ? &*row.effect : nullptr;
  auto text = [&](std::string EncodedBinding::*member) -> std::optional<std::string> {
    if (!bound) return std::nullopt;
    return bound->*member;
  };
  SqlStatus inserted = execute_bound(
      connection,
      "INSERT INTO workflow_step_runs(instance_id,step_id,ordinal,goal_id,capability_id,"
      "depends_on_json,state,effect_json,effect_digest,arguments_json,argument_digest,"
      "pause_reason,missing_fields_json) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)",
      instance_id, row.binding->step_id, ordinal, row.binding->goal_id,
      row.binding->capability_id, *depends_on, row.state, text(&EncodedBinding::effect_json),
      text(&EncodedBinding::effect_digest), text(&EncodedBinding::arguments_json),
      text(&EncodedBinding::argument_digest), row.pause_reason, row.missing_fields_json);
  if (!inserted) return std::unexpected(inserted.error().storage());
  return {};
}

}  // namespace

std::string workflow_instance_id(std::string_view workflow_id, std::uint32_t workflow_version,
                                 std::string_view run_key) {
  const std::string seed = std::string(workflow_id) + ":" + std::to_string(workflow_version) +
                           ":" + std::string(run_key);
  return "workflow_instance_" + foundation::sha256_hex(seed).substr(0, 32);
}

std::expected<contracts::WorkflowInstanceRecord, NativeDataError> create_workflow_instance(
    const WorkflowStore& store, const contracts::CompiledWorkflowGraph& graph,
    std::string_view run_key) {
  auto saved = load_compiled_workflow(store, graph.workflow_id, graph.workflow_version);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!*saved) {
    return std::unexpected(NativeDataError::make(
        "workflow_definition_missing",
        "compiled workflow must be saved before an instance is created"));
  }
  if (**saved != graph) {
    return std::unexpected(
        NativeDataError::make("workflow_definition_conflict",
                              "workflow instance graph does not match its persisted definition"));
  }
  return create_materialized_workflow_instance(store, graph, run_key);
}

std::expected<contracts::WorkflowInstanceRecord, NativeDataError> create_rebound_workflow_instance(
    const WorkflowStore& store, const contracts::CompiledWorkflowGraph& rebound,
    std::string_view run_key) {
  auto saved = load_compiled_workflow(store, rebound.workflow_id, rebound.workflow_version);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!*saved) return std::unexpected(NativeDataError::not_found("workflow_graph"));
  if (Done checked = validate_occurrence_rebind(**saved, rebound); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return create_materialized_workflow_instance(store, rebound, run_key);
}

std::expected<contracts::WorkflowInstanceRecord, NativeDataError>
create_materialized_workflow_instance(const WorkflowStore& store,
                                      const contracts::CompiledWorkflowGraph& graph,
                                      std::string_view run_key) {
  using Created = std::expected<contracts::WorkflowInstanceRecord, NativeDataError>;
  if (Done checked = validate_opaque(run_key, 200, "run_key"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  std::vector<StepRow> rows;
  rows.reserve(graph.steps.size());
  for (const contracts::CompiledWorkflowStep& step : graph.steps) {
    auto row = step_row(step);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
  const std::string instance_id =
      workflow_instance_id(graph.workflow_id, graph.workflow_version, run_key);
  return with_write_guard(store, [&](Connection& connection) -> Created {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    auto existing = load_instance_row(connection, instance_id);
    if (!existing) return std::unexpected(std::move(existing.error()));
    if (*existing) {
      (*existing)->replayed = true;
      return std::move(**existing);
    }
    const std::int64_t now_ms = store.now_ms();
    SqlStatus inserted = execute_bound(
        connection,
        "INSERT INTO workflow_instances(instance_id,workflow_id,workflow_version,run_key,"
        "origin_turn_id,decision_digest,capability_manifest_version,state,created_at_ms,"
        "updated_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,'pending',?8,?8)",
        instance_id, graph.workflow_id, static_cast<std::int64_t>(graph.workflow_version), run_key,
        graph.origin_turn_id, graph.decision_digest, graph.capability_manifest_version, now_ms);
    if (!inserted) return std::unexpected(inserted.error().storage());
    for (std::size_t ordinal = 0; ordinal < rows.size(); ++ordinal) {
      if (Done step = insert_step_row(connection, instance_id, static_cast<std::int64_t>(ordinal),
                                      rows[ordinal]);
          !step) {
        return std::unexpected(std::move(step.error()));
      }
    }
    if (SqlStatus committed = transaction->commit(); !committed) {
      return std::unexpected(committed.error().storage());
    }
    auto created = load_instance_row(connection, instance_id);
    if (!created) return std::unexpected(std::move(created.error()));
    if (!*created) {
      return std::unexpected(NativeDataError::make(
          "workflow_postcondition_failed", "workflow instance was not readable after creation"));
    }
    return std::move(**created);
  });
}

std::expected<WorkflowStepReservation, NativeDataError> reserve_workflow_step(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    std::string_view effect_digest) {
  using Reservation = std::expected<WorkflowStepReservation, NativeDataError>;
  return in_write_transaction(store, [&](Connection& connection) -> Reservation {
    auto row = query_single_row(
        connection,
        "SELECT state,effect_digest,receipt_json,depends_on_json FROM workflow_step_runs WHERE "
        "instance_id=?1 AND step_id=?2",
        [](const Statement& statement) {
          return read_columns<std::string, std::optional<std::string>, std::optional<std::string>,
                              std::string>(statement);
        },
        instance_id, step_id);
    if (!row) return std::unexpected(row.error().storage());
    const auto& [state, stored_digest, receipt_json, depends_on_json] = *row;
    if (!stored_digest || *stored_digest != effect_digest) {
      return std::unexpected(NativeDataError::make(
          "workflow_effect_conflict",
          "step reservation digest does not match the persisted concrete effect"));
    }
    if (state == "reserved" || state == "running" || state == "recovery_required") {
      return StepAlreadyClaimed{};
    }
    if (state == "verified") {
      if (!receipt_json) {
        return std::unexpected(NativeDataError::corrupt("workflow_step", "receipt"));
      }
      auto receipt = execution::receipts::read_receipt_text(*receipt_json);
      if (!receipt) {
        return std::unexpected(NativeDataError::field(kDataCorrupt, "workflow_step", "receipt",
                                                      receipt.error().message));
      }
      return StepAlreadyVerified{std::move(*receipt)};
    }
    if (state == "paused" || state == "failed") {
      return std::unexpected(NativeDataError::make(
          "workflow_step_not_runnable", "paused or failed workflow step cannot be reserved"));
    }
    if (state != "pending") return std::unexpected(NativeDataError::corrupt("workflow_step", "state"));
    auto depends_on =
        decode_json<std::vector<std::string>>(depends_on_json, "workflow_step", "depends_on");
    if (!depends_on) return std::unexpected(std::move(depends_on.error()));
    for (const std::string& dependency : *depends_on) {
      auto verified = query_single_row(
          connection,
          "SELECT state='verified' FROM workflow_step_runs WHERE instance_id=?1 AND step_id=?2",
          [](const Statement& statement) { return statement.column_i64(0); }, instance_id,
          dependency);
      if (!verified && verified.error().kind != SqlErrorKind::no_row) {
        return std::unexpected(verified.error().storage());
      }
      if (!verified || *verified != 1) {
        return std::unexpected(NativeDataError::make("workflow_dependency_unverified",
                                                     "workflow step dependency is not verified"));
      }
    }
    const std::int64_t now_ms = store.now_ms();
    if (Done reserved = update_guarded(
            connection,
            "UPDATE workflow_step_runs SET state='reserved',reserved_at_ms=?3 WHERE "
            "instance_id=?1 AND step_id=?2 AND state='pending'",
            state_conflict("workflow step state transition was rejected"), instance_id, step_id,
            now_ms);
        !reserved) {
      return std::unexpected(std::move(reserved.error()));
    }
    // A run failed meanwhile must not have its effect started: the reservation is taken back.
    if (Done running = update_guarded(
            connection,
            "UPDATE workflow_instances SET state='running',current_step_id=?2,"
            "updated_at_ms=MAX(?3,created_at_ms) WHERE instance_id=?1 AND "
            "state IN ('pending','running')",
            state_conflict("workflow instance is not runnable"), instance_id, step_id, now_ms);
        !running) {
      return std::unexpected(std::move(running.error()));
    }
    return StepReserved{};
  });
}

Done mark_workflow_step_running(const WorkflowStore& store, std::string_view instance_id,
                                std::string_view step_id) {
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    const std::int64_t now_ms = store.now_ms();
    if (Done running = update_guarded(
            connection,
            "UPDATE workflow_step_runs SET state='running',started_at_ms=?4,error_code=NULL "
            "WHERE instance_id=?1 AND step_id=?2 AND state=?3",
            state_conflict("workflow step state transition was rejected"), instance_id, step_id,
            std::string_view("reserved"), now_ms);
        !running) {
      return running;
    }
    return update_guarded(
        connection,
        "UPDATE workflows SET state='running',updated_at_ms=MAX(?2,created_at_ms) WHERE " +
            std::string(kWorkflowOfInstance),
        NativeDataError::make("workflow_projection_missing",
                              "workflow execution has no durable product projection"),
        instance_id, now_ms);
  });
}

Done complete_workflow_step(const WorkflowStore& store, std::string_view instance_id,
                            std::string_view step_id, std::string_view effect_digest,
                            std::string_view receipt_binding_digest,
                            const execution::receipts::NativeReceipt& receipt) {
  if (receipt.effect_digest != receipt_binding_digest) {
    return std::unexpected(NativeDataError::make(
        "workflow_receipt_conflict",
        "receipt semantic binding does not match the running workflow effect"));
  }
  auto receipt_json = encode(receipt);
  if (!receipt_json) return std::unexpected(std::move(receipt_json.error()));
  const std::string receipt_digest = foundation::sha256_hex(*receipt_json);
  return with_write_guard(store, [&](Connection& connection) -> Done {
    return update_guarded(
        connection,
        "UPDATE workflow_step_runs SET state='verified',receipt_json=?3,receipt_digest=?4,"
        "completed_at_ms=?5,error_code=NULL WHERE instance_id=?1 AND step_id=?2 AND "
        "state='running' AND effect_digest=?6",
        NativeDataError::make("workflow_receipt_conflict",
                              "receipt did not bind to the running workflow effect"),
        instance_id, step_id, *receipt_json, receipt_digest, store.now_ms(), effect_digest);
  });
}

Done fail_workflow_step(const WorkflowStore& store, std::string_view instance_id,
                        std::string_view step_id, bool needs_recovery,
                        std::string_view error_code,
                        const std::optional<execution::receipts::NativeReceipt>& receipt) {
  if (Done checked = validate_opaque(error_code, 160, "error_code"); !checked) return checked;
  const std::string_view outcome = needs_recovery ? "recovery_required" : "failed";
  std::optional<std::string> receipt_json;
  std::optional<std::string> receipt_digest;
  if (receipt) {
    auto encoded = encode(*receipt);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    receipt_digest = foundation::sha256_hex(*encoded);
    receipt_json = std::move(*encoded);
  }
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    const std::int64_t now_ms = store.now_ms();
    // A stale failure must not overwrite a step that was verified (or settled) meanwhile.
    if (Done step = update_guarded(
            connection,
            "UPDATE workflow_step_runs SET state=?3,error_code=?4,receipt_json=?5,"
            "receipt_digest=?6,completed_at_ms=?7 WHERE instance_id=?1 AND step_id=?2 AND "
            "state IN ('reserved','running')",
            state_conflict("workflow step state transition was rejected"), instance_id, step_id,
            outcome, error_code, receipt_json, receipt_digest, now_ms);
        !step) {
      return step;
    }
    if (Done run = execute_plain(
            connection,
            "UPDATE workflow_instances SET state=?2,error_code=?3,"
            "updated_at_ms=MAX(?4,created_at_ms),completed_at_ms=?4 WHERE instance_id=?1",
            instance_id, outcome, error_code, now_ms);
        !run) {
      return run;
    }
    // The workflows row has no recovery_required state: a run needing recovery shows as failed.
    return execute_plain(connection,
                         "UPDATE workflows SET state='failed',updated_at_ms=MAX(?2,created_at_ms),"
                         "last_run_at_ms=?2 WHERE " + std::string(kWorkflowOfInstance),
                         instance_id, now_ms);
  });
}

Done pause_workflow_instance(const WorkflowStore& store, std::string_view instance_id,
                             std::string_view step_id, contracts::WorkflowPauseReason reason) {
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    const std::int64_t now_ms = store.now_ms();
    if (Done paused = update_guarded(
            connection,
            "UPDATE workflow_instances SET state='paused',current_step_id=?2,pause_reason=?3,"
            "updated_at_ms=MAX(?4,created_at_ms) WHERE instance_id=?1 AND "
            "state IN ('pending','running')",
            state_conflict("workflow instance could not be paused"), instance_id, step_id,
            foundation::enum_text(reason), now_ms);
        !paused) {
      return paused;
    }
    return execute_plain(connection,
                         "UPDATE workflows SET state='paused',updated_at_ms=MAX(?2,created_at_ms),"
                         "last_run_at_ms=?2 WHERE " + std::string(kWorkflowOfInstance),
                         instance_id, now_ms);
  });
}

Done bind_pending_workflow_step(const WorkflowStore& store, std::string_view instance_id,
                                std::string_view step_id,
                                const execution::effects::EffectDescriptorV0& effect,
                                const execution::arguments::ResolvedExecutionArguments& arguments) {
  auto encoded = encode_binding(effect, arguments);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return with_write_guard(store, [&](Connection& connection) -> Done {
    return update_guarded(
        connection,
        "UPDATE workflow_step_runs SET effect_json=?3,effect_digest=?4,arguments_json=?5,"
        "argument_digest=?6 WHERE instance_id=?1 AND step_id=?2 AND state='pending' AND "
        "effect_json IS NULL AND arguments_json IS NULL",
        NativeDataError::make("workflow_binding_conflict",
                              "deferred workflow step was already resolved or is not pending"),
        instance_id, step_id, encoded->effect_json, encoded->effect_digest,
        encoded->arguments_json, encoded->argument_digest);
  });
}

Done pause_pending_workflow_step_for_configuration(const WorkflowStore& store,
                                                   std::string_view instance_id,
                                                   std::string_view step_id) {
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    const std::int64_t now_ms = store.now_ms();
    if (Done step = update_guarded(
            connection,
            "UPDATE workflow_step_runs SET state='paused',pause_reason='external_configuration',"
            "missing_fields_json='[\"nativeConfiguration\"]' WHERE instance_id=?1 AND "
            "step_id=?2 AND state='pending' AND effect_json IS NULL AND arguments_json IS NULL",
            NativeDataError::make("workflow_pause_conflict",
                                  "deferred workflow step could not pause for native "
                                  "configuration"),
            instance_id, step_id);
        !step) {
      return step;
    }
    if (Done run = execute_plain(
            connection,
            "UPDATE workflow_instances SET state='paused',current_step_id=?2,"
            "pause_reason='external_configuration',updated_at_ms=MAX(?3,created_at_ms) WHERE "
            "instance_id=?1 AND state IN ('pending','running')",
            instance_id, step_id, now_ms);
        !run) {
      return run;
    }
    return execute_plain(connection,
                         "UPDATE workflows SET state='paused',updated_at_ms=MAX(?2,created_at_ms),"
                         "last_run_at_ms=?2 WHERE " + std::string(kWorkflowOfInstance),
                         instance_id, now_ms);
  });
}

Done resolve_workflow_pause(const WorkflowStore& store, std::string_view instance_id,
                            std::string_view step_id,
                            const execution::effects::EffectDescriptorV0& effect,
                            const execution::arguments::ResolvedExecutionArguments& arguments) {
  auto encoded = encode_binding(effect, arguments);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    const std::int64_t now_ms = store.now_ms();
    if (Done step = update_guarded(
            connection,
            "UPDATE workflow_step_runs SET state='pending',effect_json=?3,effect_digest=?4,"
            "arguments_json=?5,argument_digest=?6,pause_reason=NULL,missing_fields_json='[]' "
            "WHERE instance_id=?1 AND step_id=?2 AND state='paused'",
            NativeDataError::make("workflow_pause_conflict",
                                  "workflow pause was already resolved or is unavailable"),
            instance_id, step_id, encoded->effect_json, encoded->effect_digest,
            encoded->arguments_json, encoded->argument_digest);
        !step) {
      return step;
    }
    if (Done run = execute_plain(
            connection,
            "UPDATE workflow_instances SET state='pending',pause_reason=NULL,error_code=NULL,"
            "updated_at_ms=MAX(?2,created_at_ms) WHERE instance_id=?1 AND state='paused' AND "
            "current_step_id=?3",
            instance_id, now_ms, step_id);
        !run) {
      return run;
    }
    return execute_plain(connection,
                         "UPDATE workflows SET state='running',updated_at_ms=MAX(?2,created_at_ms) "
                         "WHERE " + std::string(kWorkflowOfInstance),
                         instance_id, now_ms);
  });
}

Done complete_workflow_instance(const WorkflowStore& store, std::string_view instance_id,
                                const foundation::Json& output) {
  auto output_json = encode_output(output);
  if (!output_json) return std::unexpected(std::move(output_json.error()));
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    auto unverified = query_single_row(
        connection,
        "SELECT count(*) FROM workflow_step_runs WHERE instance_id=?1 AND state!='verified'",
        [](const Statement& row) { return row.column_i64(0); }, instance_id);
    if (!unverified) return std::unexpected(unverified.error().storage());
    if (*unverified != 0) {
      return std::unexpected(
          NativeDataError::make("workflow_postcondition_failed",
                                "workflow cannot complete before every effect is verified"));
    }
    const std::int64_t now_ms = store.now_ms();
    if (Done run = execute_plain(
            connection,
            "UPDATE workflow_instances SET state='completed',current_step_id=NULL,output_json=?2,"
            "pause_reason=NULL,error_code=NULL,updated_at_ms=MAX(?3,created_at_ms),"
            "completed_at_ms=?3 WHERE instance_id=?1",
            instance_id, *output_json, now_ms);
        !run) {
      return run;
    }
    return execute_plain(connection,
                         "UPDATE workflows SET state='completed',"
                         "updated_at_ms=MAX(?2,created_at_ms),last_run_at_ms=?2 WHERE " +
                             std::string(kWorkflowOfInstance),
                         instance_id, now_ms);
  });
}

std::expected<std::vector<WorkflowStepRecord>, NativeDataError> list_workflow_steps(
    const WorkflowStore& store, std::string_view instance_id) {
  using Listed = std::expected<std::vector<WorkflowStepRecord>, NativeDataError>;
  return with_connection(store.data(), [&](Connection& connection) -> Listed {
    auto statement = prepare_bound(connection,
                                   "SELECT " + std::string(kStepColumns) +
                                       " FROM workflow_step_runs WHERE instance_id=?1 ORDER BY "
                                       "ordinal",
                                   instance_id);
    if (!statement) return std::unexpected(statement.error().storage());
    return collect_rows(*statement, workflow_step_row);
  });
}

std::expected<std::vector<contracts::WorkflowInstanceRecord>, NativeDataError>
list_workflow_instances(const WorkflowStore& store, std::optional<std::string_view> workflow_id) {
  using Listed = std::expected<std::vector<contracts::WorkflowInstanceRecord>, NativeDataError>;
  return with_connection(store.data(), [&](Connection& connection) -> Listed {
    auto statement = prepare_bound(connection,
                                   "SELECT " + std::string(kInstanceColumns) +
                                       " FROM workflow_instances WHERE (?1 IS NULL OR "
                                       "workflow_id=?1) ORDER BY updated_at_ms DESC,instance_id",
                                   workflow_id);
    if (!statement) return std::unexpected(statement.error().storage());
    return collect_rows(*statement, workflow_instance_row);
  });
}

std::expected<WorkflowRecoveryCounts, NativeDataError> recover_workflows_after_restart(
    const WorkflowStore& store) {
  using Recovered = std::expected<WorkflowRecoveryCounts, NativeDataError>;
  return in_write_transaction(store, [&](Connection& connection) -> Recovered {
    WorkflowRecoveryCounts counts;
    auto reset = execute_counted(
        connection,
        "UPDATE workflow_step_runs SET state='pending',reserved_at_ms=NULL WHERE state='reserved'");
    if (!reset) return std::unexpected(std::move(reset.error()));
    counts.reset_reserved_steps = static_cast<std::uint64_t>(*reset);
    auto interrupted = prepare_bound(
        connection, "SELECT DISTINCT instance_id FROM workflow_step_runs WHERE state='running'");
    if (!interrupted) return std::unexpected(interrupted.error().storage());
    auto instances =
        collect_rows(*interrupted, [](const Statement& row) { return row.column_text(0); });
    if (!instances) return std::unexpected(std::move(instances.error()));
    auto quarantined = execute_counted(
        connection,
        "UPDATE workflow_step_runs SET state='recovery_required',"
        "error_code='workflow_outcome_ambiguous' WHERE state='running'");
    if (!quarantined) return std::unexpected(std::move(quarantined.error()));
    counts.quarantined_running_steps = static_cast<std::uint64_t>(*quarantined);
    const std::int64_t now_ms = store.now_ms();
    for (const std::string& instance_id : *instances) {
      if (Done run = execute_plain(
              connection,
              "UPDATE workflow_instances SET state='recovery_required',"
              "error_code='workflow_outcome_ambiguous',updated_at_ms=MAX(?2,created_at_ms) "
              "WHERE instance_id=?1",
              instance_id, now_ms);
          !run) {
        return std::unexpected(std::move(run.error()));
      }
    }
    if (Done pending = execute_plain(
            connection,
            "UPDATE workflow_instances SET state='pending',current_step_id=NULL,"
            "updated_at_ms=MAX(?1,created_at_ms) WHERE state='running' AND instance_id NOT IN "
            "(SELECT instance_id FROM workflow_step_runs WHERE state='recovery_required')",
            now_ms);
        !pending) {
      return std::unexpected(std::move(pending.error()));
    }
    return counts;
  });
}

}  // namespace vask::data::store::workflow_store
