#include "data/workflow_store/routine_store.hpp"

#include <limits>
#include <tuple>
#include <utility>
#include <variant>

#include "data/decode_json.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"
#include "scheduling/cron_expression.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;
using Done = std::expected<void, NativeDataError>;
using Routine = std::expected<contracts::RoutineRecord, NativeDataError>;

constexpr std::string_view kLeaseExpiredReason = "routine_lease_expired_requires_reconciliation";
constexpr std::string_view kOccurrenceReason = "routine_occurrence_requires_reconciliation";
constexpr std::string_view kConfigurationReason =
    "routine_missing_information_or_external_configuration";

// A lease is live while now < expiry <= now + the longest lease; the sum saturates.
std::int64_t live_lease_horizon(std::int64_t now_ms) {
  std::int64_t horizon = 0;
  if (__builtin_add_overflow(now_ms, kLongestRoutineLeaseMs, &horizon)) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return horizon;
}

bool lease_is_live(std::int64_t expires_at_ms, std::int64_t now_ms) {
  return now_ms < expires_at_ms && expires_at_ms <= live_lease_horizon(now_ms);
}

std::string digest_key(std::string_view prefix, const std::string& material) {
  return std::string(prefix) + foundation::sha256_hex(material).substr(0, 32);
}

NativeDataError lease_conflict(std::string_view diagnostic) {
  return NativeDataError::make("workflow_lease_conflict", diagnostic);
}

// The compact text of a routine record member, once the reader reads it back as the same value.
template <class T>
std::expected<std::string, NativeDataError> encode_routine_text(const T& value) {
  std::string text = contracts::routine_json_text(value);
  auto read = contracts::read_routine_json_text<T>(text);
  if (!read) return std::unexpected(NativeDataError::storage(read.error().message));
  return text;
}

std::expected<std::optional<contracts::RoutineRecord>, NativeDataError> read_routine(
    Connection& connection, std::string_view routine_id) {
  const std::string sql =
      "SELECT " + std::string(kRoutineColumns) + " FROM workflow_routines WHERE routine_id=?1";
  auto record = query_single_row(connection, sql, workflow_routine_row, routine_id);
  if (!record) {
    if (record.error().kind == SqlErrorKind::no_row) return std::nullopt;
    return std::unexpected(record.error().storage());
  }
  return std::move(*record);
}

Routine require_routine(Connection& connection, std::string_view routine_id) {
  auto routine = read_routine(connection, routine_id);
  if (!routine) return std::unexpected(std::move(routine.error()));
  if (!*routine) return std::unexpected(NativeDataError::not_found("workflow_routine"));
  return std::move(**routine);
}

// Ends the lease `lease_token` of a routine: its open occurrences need recovery and the routine
// stops until the user switches it on again. Requires: a transaction.
Done recover_lease(Connection& connection, std::string_view routine_id,
                   std::string_view lease_token, std::int64_t now_ms) {
  auto occurrences = execute_counted(
      connection,
      "UPDATE workflow_routine_occurrences SET state='recovery_required',completed_at_ms=?3 "
      "WHERE routine_id=?1 AND lease_token=?2 AND state IN ('claimed','running')",
      routine_id, lease_token, now_ms);
  if (!occurrences) return std::unexpected(std::move(occurrences.error()));
  auto routine = execute_counted(
      connection,
      "UPDATE workflow_routines SET active=0,pause_reason_code=?3,lease_token=NULL,"
      "lease_expires_at_ms=NULL,updated_at_ms=MAX(?2,created_at_ms) WHERE routine_id=?1",
      routine_id, now_ms, kLeaseExpiredReason);
  if (!routine) return std::unexpected(std::move(routine.error()));
  return {};
}

// Where a routine goes after its occurrence at `slot_ms` completed at `now_ms`: its next run, or
// none (and inactive).
std::optional<std::int64_t> next_run_after_completion(const contracts::RoutineRecord& routine,
                                                      std::int64_t slot_ms, std::int64_t now_ms) {
  if (std::holds_alternative<contracts::OnceSchedule>(routine.schedule)) return std::nullopt;
  if (const auto* interval = std::get_if<contracts::FixedIntervalSchedule>(&routine.schedule)) {
    if (routine.missed_run_policy == contracts::RoutineMissedRunPolicy::run_each) {
      std::int64_t next = 0;
      if (__builtin_add_overflow(slot_ms, interval->interval_ms, &next)) {
        next = std::numeric_limits<std::int64_t>::max();
      }
      return next;
    }
    return next_after(now_ms, slot_ms, interval->interval_ms);
  }
  return scheduling::parser::next_cron_after_ms(
      std::get<contracts::CronSchedule>(routine.schedule).expression, now_ms);
}

// The next slot of a routine found late under skip: none for a once schedule.
std::optional<std::int64_t> next_run_after_skip(const contracts::RoutineRecord& routine,
                                                std::int64_t due_ms, std::int64_t now_ms) {
  if (std::holds_alternative<contracts::OnceSchedule>(routine.schedule)) return std::nullopt;
  if (const auto* interval = std::get_if<contracts::FixedIntervalSchedule>(&routine.schedule)) {
    return next_after(now_ms, due_ms, interval->interval_ms);
  }
  return scheduling::parser::next_cron_after_ms(
      std::get<contracts::CronSchedule>(routine.schedule).expression, now_ms);
}

}  // namespace

std::expected<EncodedRoutine, NativeDataError> encode_routine(const CreateRoutineSpec& spec,
                                                            const RoutineExecutionContext& context) {
  EncodedRoutine texts;
  auto schedule = encode_routine_text(spec.schedule);
  if (!schedule) return std::unexpected(std::move(schedule.error()));
  texts.schedule = std::move(*schedule);
  auto connections = encode(spec.required_connection_ids);
  if (!connections) return std::unexpected(std::move(connections.error()));
  texts.connection_ids = std::move(*connections);
  auto destinations = encode(spec.controlled_destination_ids);
  if (!destinations) return std::unexpected(std::move(destinations.error()));
  texts.destination_ids = std::move(*destinations);
  if (spec.watchdog_condition) {
    auto watchdog = encode_routine_text(*spec.watchdog_condition);
    if (!watchdog) return std::unexpected(std::move(watchdog.error()));
    texts.watchdog = std::move(*watchdog);
  }
  auto snapshot = encode(context.snapshot);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  texts.snapshot = std::move(*snapshot);
  auto envelope = encode(context.envelope);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  texts.envelope = std::move(*envelope);
  return texts;
}

std::expected<void, NativeDataError> insert_routine_row(Connection& connection,
                                                        const CreateRoutineSpec& spec,
                                                        const EncodedRoutine& encoded, bool active,
                                                        std::int64_t next_run_at_ms,
                                                        std::int64_t now_ms, bool map_constraints) {
  SqlStatus inserted = execute_bound(
      connection,
      "INSERT INTO workflow_routines(routine_id,workflow_id,workflow_version,schedule_json,"
      "missed_run_policy,missed_run_cap,required_connection_ids_json,"
      "controlled_destination_ids_json,watchdog_condition_json,snapshot_json,envelope_json,"
      "active,next_run_at_ms,created_at_ms,updated_at_ms) "
      "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?14)",
      spec.routine_id, spec.workflow_id, static_cast<std::int64_t>(spec.workflow_version),
      encoded.schedule, foundation::enum_text(spec.missed_run_policy),
      static_cast<std::int64_t>(spec.missed_run_cap), encoded.connection_ids,
      encoded.destination_ids, encoded.watchdog, encoded.snapshot, encoded.envelope,
      static_cast<std::int64_t>(active ? 1 : 0), next_run_at_ms, now_ms);
  if (inserted) return {};
  return std::unexpected(map_constraints ? map_constraint("workflow_routine", inserted.error())
                                         : inserted.error().storage());
}

std::string routine_occurrence_key(std::string_view routine_id, std::int64_t scheduled_for_ms) {
  return digest_key("occurrence_",
                    std::string(routine_id) + ":" + std::to_string(scheduled_for_ms));
}

Routine create_workflow_routine(const WorkflowStore& store, const CreateRoutineSpec& spec,
                                const RoutineExecutionContext& context) {
  if (Done valid = validate_routine(spec, context); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto texts = encode_routine(spec, context);
  if (!texts) return std::unexpected(std::move(texts.error()));
  const std::int64_t now_ms = store.now_ms();
  auto first = first_run(spec.schedule, now_ms);
  if (!first) return std::unexpected(std::move(first.error()));
  const std::string_view policy = foundation::enum_text(spec.missed_run_policy);
  return with_write_guard(store, [&](Connection& connection) -> Routine {
    auto stored = query_single_row(
        connection,
        "SELECT workflow_id,workflow_version,schedule_json,missed_run_policy,missed_run_cap,"
        "required_connection_ids_json,controlled_destination_ids_json,watchdog_condition_json,"
        "snapshot_json,envelope_json FROM workflow_routines WHERE routine_id=?1",
        [](const Statement& row) {
          return read_columns<std::string, std::int64_t, std::string, std::string, std::int64_t,
                              std::string, std::string, std::optional<std::string>, std::string,
                              std::string>(row);
        },
        spec.routine_id);
    if (stored) {
      auto& [workflow_id, version, schedule, stored_policy, cap, connections, destinations,
             watchdog, snapshot, envelope] = *stored;
      const EncodedRoutine stored_texts{schedule, connections, destinations,
                                      watchdog, snapshot,    envelope};
      if (workflow_id != spec.workflow_id || version != spec.workflow_version ||
          stored_policy != policy || cap != spec.missed_run_cap || !(stored_texts == *texts)) {
        return std::unexpected(NativeDataError::make(
            "workflow_routine_conflict",
            "routine identifier is already bound to a different definition"));
      }
      return require_routine(connection, spec.routine_id);
    }
    if (stored.error().kind != SqlErrorKind::no_row) {
      return std::unexpected(stored.error().storage());
    }
    if (auto inserted = insert_routine_row(connection, spec, *texts, true, *first, now_ms, false);
        !inserted) {
      return std::unexpected(std::move(inserted.error()));
    }
    auto created = read_routine(connection, spec.routine_id);
    if (!created) return std::unexpected(std::move(created.error()));
    if (!*created) {
      return std::unexpected(NativeDataError::make("workflow_postcondition_failed",
                                                   "routine was not readable after creation"));
    }
    return std::move(**created);
  });
}

std::expected<std::vector<contracts::RoutineRecord>, NativeDataError> list_workflow_routines(
    const WorkflowStore& store) {
  using Routines = std::expected<std::vector<contracts::RoutineRecord>, NativeDataError>;
  return with_connection(store.data(), [](Connection& connection) -> Routines {
    auto rows = query_rows(connection,
                           "SELECT " + std::string(kRoutineColumns) +
                               " FROM workflow_routines ORDER BY updated_at_ms DESC,routine_id",
                           workflow_routine_row);
    if (!rows) return std::unexpected(rows.error().storage());
    return std::move(*rows);
  });
}

std::expected<std::optional<contracts::RoutineRecord>, NativeDataError> load_workflow_routine(
    const WorkflowStore& store, std::string_view routine_id) {
  return with_connection(store.data(), [&](Connection& connection) {
    return read_routine(connection, routine_id);
  });
}

Routine set_workflow_routine_active(const WorkflowStore& store, std::string_view routine_id,
                                    bool active) {
  if (Done valid = validate_opaque(routine_id, kOpaqueIdentifierMaxBytes, "routine_id"); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return with_write_guard(store, [&](Connection& connection) -> Routine {
    auto changed = execute_counted(
        connection,
        active ? "UPDATE workflow_routines SET active=1,pause_reason_code=NULL,"
                 "updated_at_ms=MAX(?2,created_at_ms) WHERE routine_id=?1 AND "
                 "next_run_at_ms IS NOT NULL"
               : "UPDATE workflow_routines SET active=0,updated_at_ms=MAX(?2,created_at_ms) "
                 "WHERE routine_id=?1 AND lease_token IS NULL",
        routine_id, store.now_ms());
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (*changed != 1) {
      return std::unexpected(
          NativeDataError::make("workflow_routine_state_conflict",
                                "routine could not change state while completed or leased"));
    }
    return require_routine(connection, routine_id);
  });
}

std::expected<std::optional<ClaimedRoutineOccurrence>, NativeDataError> claim_due_routine(
    const WorkflowStore& store, std::string_view routine_id, std::int64_t now_ms,
    std::int64_t lease_ms) {
  using Claim = std::expected<std::optional<ClaimedRoutineOccurrence>, NativeDataError>;
  if (lease_ms < kShortestRoutineLeaseMs || lease_ms > kLongestRoutineLeaseMs) {
    return std::unexpected(NativeDataError::make(
        "workflow_lease_invalid", "routine lease must be between one second and five minutes"));
  }
  return with_write_guard(store, [&](Connection& connection) -> Claim {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    auto commit = [&]() -> Done {
      if (SqlStatus committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error().storage());
      }
      return {};
    };
    auto routine = require_routine(connection, routine_id);
    if (!routine) return std::unexpected(std::move(routine.error()));
    if (!routine->active || !routine->next_run_at_ms || *routine->next_run_at_ms > now_ms) {
      return std::nullopt;
    }
    const std::int64_t due_ms = *routine->next_run_at_ms;
    auto lease = query_single_row(
        connection,
        "SELECT lease_token,lease_expires_at_ms FROM workflow_routines WHERE routine_id=?1",
        [](const Statement& row) {
          return read_columns<std::optional<std::string>, std::optional<std::int64_t>>(row);
        },
        routine_id);
    if (!lease) return std::unexpected(lease.error().storage());
    if (const auto& [token, expires_at_ms] = *lease; token) {
      if (expires_at_ms && lease_is_live(*expires_at_ms, now_ms)) return std::nullopt;
      // The owner of that lease stopped or overran: its occurrence is never run beside a new one.
      if (Done recovered = recover_lease(connection, routine->routine_id, *token, now_ms);
          !recovered) {
        return std::unexpected(std::move(recovered.error()));
      }
      if (Done committed = commit(); !committed) return std::unexpected(committed.error());
      return std::nullopt;
    }
    if (routine->missed_run_policy == contracts::RoutineMissedRunPolicy::skip && due_ms < now_ms) {
      const std::optional<std::int64_t> next = next_run_after_skip(*routine, due_ms, now_ms);
      auto moved = execute_counted(
          connection,
          "UPDATE workflow_routines SET active=?2,next_run_at_ms=?3,"
          "updated_at_ms=MAX(?4,created_at_ms) WHERE routine_id=?1",
          routine->routine_id, static_cast<std::int64_t>(next ? 1 : 0), next, now_ms);
      if (!moved) return std::unexpected(std::move(moved.error()));
      if (Done committed = commit(); !committed) return std::unexpected(committed.error());
      return std::nullopt;
    }
    ClaimedRoutineOccurrence claim;
    claim.scheduled_for_ms =
        select_scheduled_occurrence(routine->schedule, routine->missed_run_policy,
                                    routine->missed_run_cap, due_ms, now_ms);
    claim.occurrence_key = routine_occurrence_key(routine->routine_id, claim.scheduled_for_ms);
    claim.lease_token =
        digest_key("lease_", routine->routine_id + ":" + std::to_string(claim.scheduled_for_ms) +
                                 ":" + std::to_string(now_ms) + ":" + std::to_string(lease_ms));
    if (__builtin_add_overflow(now_ms, lease_ms, &claim.lease_expires_at_ms)) {
      claim.lease_expires_at_ms = std::numeric_limits<std::int64_t>::max();
    }
    auto inserted = execute_counted(
        connection,
        "INSERT OR IGNORE INTO workflow_routine_occurrences(occurrence_key,routine_id,"
        "scheduled_for_ms,lease_token,state,created_at_ms) VALUES(?1,?2,?3,?4,'claimed',?5)",
        claim.occurrence_key, routine->routine_id, claim.scheduled_for_ms, claim.lease_token,
        std::max<std::int64_t>(now_ms, 0));
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    if (*inserted != 1) {
      auto paused = execute_counted(
          connection,
          "UPDATE workflow_routines SET active=0,pause_reason_code=?3,lease_token=NULL,"
          "lease_expires_at_ms=NULL,updated_at_ms=MAX(?2,created_at_ms) WHERE routine_id=?1",
          routine->routine_id, now_ms, kOccurrenceReason);
      if (!paused) return std::unexpected(std::move(paused.error()));
      if (Done committed = commit(); !committed) return std::unexpected(committed.error());
      return std::unexpected(NativeDataError::make(
          "workflow_occurrence_ambiguous",
          "routine occurrence already exists and requires reconciliation"));
    }
    auto leased = execute_counted(
        connection,
        "UPDATE workflow_routines SET lease_token=?2,lease_expires_at_ms=?3,"
        "updated_at_ms=MAX(?4,created_at_ms) WHERE routine_id=?1",
        routine->routine_id, claim.lease_token, claim.lease_expires_at_ms, now_ms);
    if (!leased) return std::unexpected(std::move(leased.error()));
    if (Done committed = commit(); !committed) return std::unexpected(committed.error());
    claim.routine = std::move(*routine);
    return claim;
  });
}

std::expected<RoutineExecutionContext, NativeDataError> load_routine_execution_context(
    const WorkflowStore& store, std::string_view routine_id) {
  using Context = std::expected<RoutineExecutionContext, NativeDataError>;
  return with_connection(store.data(), [&](Connection& connection) -> Context {
    auto texts = query_single_row(
        connection, "SELECT snapshot_json,envelope_json FROM workflow_routines WHERE routine_id=?1",
        [](const Statement& row) { return read_columns<std::string, std::string>(row); },
        routine_id);
    if (!texts) return std::unexpected(texts.error().storage());
    auto snapshot = decode_json<routing::TurnSnapshot>(std::get<0>(*texts), "workflow_routine",
                                                       "snapshot");
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    auto envelope = decode_json<routing::TurnExecutionContext>(std::get<1>(*texts),
                                                               "workflow_routine", "envelope");
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    return RoutineExecutionContext{std::move(*snapshot), std::move(*envelope)};
  });
}

std::expected<contracts::WorkflowInstanceRecord, NativeDataError>
create_routine_workflow_instance(const WorkflowStore& store,
                                 const contracts::CompiledWorkflowGraph& graph,
                                 const ClaimedRoutineOccurrence& claim) {
  auto saved = load_compiled_workflow(store, graph.workflow_id, graph.workflow_version);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!*saved) return std::unexpected(NativeDataError::not_found("workflow_graph"));
  if (Done rebound = validate_occurrence_rebind(**saved, graph); !rebound) {
    return std::unexpected(std::move(rebound.error()));
  }
  auto claimed = with_connection(
      store.data(), [&](Connection& connection) -> std::expected<bool, NativeDataError> {
        auto exists = query_single_row(
            connection,
            "SELECT EXISTS(SELECT 1 FROM workflow_routine_occurrences WHERE occurrence_key=?1 "
            "AND routine_id=?2 AND lease_token=?3 AND state='claimed')",
            [](const Statement& row) { return row.column_i64(0); }, claim.occurrence_key,
            claim.routine.routine_id, claim.lease_token);
        if (!exists) return std::unexpected(exists.error().storage());
        return *exists == 1;
      });
  if (!claimed) return std::unexpected(std::move(claimed.error()));
  if (!*claimed) {
    return std::unexpected(
        lease_conflict("routine graph materialization is not bound to the claimed occurrence"));
  }
  return create_materialized_workflow_instance(store, graph, claim.occurrence_key);
}

Done bind_routine_occurrence_instance(const WorkflowStore& store, std::string_view occurrence_key,
                                      std::string_view lease_token, std::string_view instance_id) {
  return with_write_guard(store, [&](Connection& connection) -> Done {
    auto changed = execute_counted(
        connection,
        "UPDATE workflow_routine_occurrences SET state='running',instance_id=?3 WHERE "
        "occurrence_key=?1 AND lease_token=?2 AND state='claimed'",
        occurrence_key, lease_token, instance_id);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (*changed != 1) return std::unexpected(lease_conflict("routine occurrence lease no longer matches"));
    return {};
  });
}

Done finish_routine_occurrence(const WorkflowStore& store, const ClaimedRoutineOccurrence& claim,
                               contracts::WorkflowInstanceStatus status, std::int64_t now_ms) {
  using Status = contracts::WorkflowInstanceStatus;
  std::string_view state = "failed";
  bool active = false;
  std::optional<std::int64_t> next_run = claim.routine.next_run_at_ms;
  std::optional<std::string_view> reason = kConfigurationReason;
  if (status == Status::completed) {
    state = "completed";
    next_run = next_run_after_completion(claim.routine, claim.scheduled_for_ms, now_ms);
    active = next_run.has_value();
    reason.reset();
  } else if (status == Status::paused) {
    state = "paused";
  } else if (status == Status::recovery_required) {
    state = "recovery_required";
    reason = kOccurrenceReason;
  }
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    auto ended = execute_counted(
        connection,
        "UPDATE workflow_routine_occurrences SET state=?3,completed_at_ms=?4 WHERE "
        "occurrence_key=?1 AND lease_token=?2 AND state IN ('claimed','running')",
        claim.occurrence_key, claim.lease_token, state, now_ms);
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (*ended != 1) {
      return std::unexpected(lease_conflict("routine occurrence was not owned by this lease"));
    }
    auto moved = execute_counted(
        connection,
        "UPDATE workflow_routines SET active=?3,next_run_at_ms=?4,pause_reason_code=?5,"
        "lease_token=NULL,lease_expires_at_ms=NULL,updated_at_ms=MAX(?6,created_at_ms) "
        "WHERE routine_id=?1 AND lease_token=?2",
        claim.routine.routine_id, claim.lease_token, static_cast<std::int64_t>(active ? 1 : 0),
        next_run, reason, now_ms);
    if (!moved) return std::unexpected(std::move(moved.error()));
    return {};
  });
}

std::expected<std::uint64_t, NativeDataError> recover_expired_routine_leases(
    const WorkflowStore& store, std::int64_t now_ms) {
  using Count = std::expected<std::uint64_t, NativeDataError>;
  return in_write_transaction(store, [&](Connection& connection) -> Count {
    auto leases = query_rows(
        connection,
        "SELECT routine_id,lease_token FROM workflow_routines WHERE lease_token IS NOT NULL AND "
        "(lease_expires_at_ms IS NULL OR lease_expires_at_ms<=?1 OR lease_expires_at_ms>?2)",
        [](const Statement& row) { return read_columns<std::string, std::string>(row); }, now_ms,
        live_lease_horizon(now_ms));
    if (!leases) return std::unexpected(leases.error().storage());
    for (const auto& [routine_id, token] : *leases) {
      if (Done recovered = recover_lease(connection, routine_id, token, now_ms); !recovered) {
        return std::unexpected(std::move(recovered.error()));
      }
    }
    return static_cast<std::uint64_t>(leases->size());
  });
}

}  // namespace vask::data::store::workflow_store
