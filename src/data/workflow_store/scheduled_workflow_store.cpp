#include "data/workflow_store/scheduled_workflow_store.hpp"

#include <limits>
#include <string>
#include <utility>

#include "data/decode_json.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/routine_rules.hpp"
#include "data/workflow_store/routine_store.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "foundation/digest.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;
namespace postconditions = execution::postconditions;
using scheduling::contracts::CreateScheduledWorkflowResult;
using scheduling::contracts::PreparedScheduledWorkflow;
using Done = std::expected<void, NativeDataError>;
using State = std::expected<postconditions::ScheduledWorkflowPersistedState, NativeDataError>;

constexpr std::string_view kOperation = "workflow.scheduled.create";
constexpr std::string_view kEntityKind = "scheduled_workflow";
constexpr std::string_view kPostconditionFailed = "scheduled_workflow_postcondition_failed";

NativeDataError postcondition_failed(std::string_view diagnostic) {
  return NativeDataError::make(kPostconditionFailed, diagnostic);
}

std::expected<scheduling::contracts::ScheduleRecord, NativeDataError> select_schedule_record(
    Connection& connection, std::string_view schedule_id) {
  auto record = query_single_row(connection, schedule_query("WHERE s.schedule_id=?1"),
                                 schedule_row, schedule_id);
  if (!record) {
    if (record.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::not_found("schedule"));
    }
    return std::unexpected(record.error().storage());
  }
  return std::move(*record);
}

// The saved shape of the scheduled workflow, as its rows hold it now.
State select_scheduled_workflow_state(Connection& connection, std::string_view workflow_id,
                                      std::string_view schedule_id,
                                      std::string_view operation_digest) {
  auto digests = query_single_row(
      connection,
      "SELECT w.version,g.graph_digest,a.definition_digest,c.context_digest FROM workflows w "
      "JOIN workflow_graphs g ON g.workflow_id=w.workflow_id AND g.workflow_version=w.version "
      "JOIN workflow_authoring_definitions a ON a.workflow_id=w.workflow_id AND "
      "a.workflow_version=w.version JOIN workflow_execution_contexts c ON "
      "c.workflow_id=w.workflow_id AND c.workflow_version=w.version WHERE w.workflow_id=?1",
      [](const Statement& row) {
        return read_columns<std::int64_t, std::string, std::string, std::string>(row);
      },
      workflow_id);
  if (!digests) return std::unexpected(digests.error().storage());
  const auto& [version, graph_digest, definition_digest, context_digest] = *digests;
  if (version < 0 || version > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(invalid_sql().storage());
  }
  auto schedule = select_schedule_record(connection, schedule_id);
  if (!schedule) return std::unexpected(std::move(schedule.error()));
  postconditions::ScheduledWorkflowPersistedState state;
  state.workflow_id = std::string(workflow_id);
  state.workflow_version = static_cast<std::uint32_t>(version);
  state.graph_digest = graph_digest;
  state.definition_digest = definition_digest;
  state.context_digest = context_digest;
  state.schedule_id = schedule->schedule_id;
  state.routine_id = schedule->routine_id;
  state.source_expression = schedule->source_expression;
  state.normalized_expression = schedule->normalized_expression;
  state.timezone = schedule->timezone;
  state.active = schedule->active;
  state.next_run_at_ms = schedule->next_run_at_ms;
  state.watchdog_condition = schedule->watchdog_condition;
  state.operation_digest = std::string(operation_digest);
  return state;
}

// The rows, read with `operation_digest` as theirs, checked against `expected`: the evidence,
// which must be verified (else `mismatch`).
std::expected<postconditions::ScheduledWorkflowPostconditionEvidence, NativeDataError>
verified_rows(Connection& connection, const postconditions::ScheduledWorkflowPersistedState& expected,
              std::string_view operation_digest, std::string_view mismatch) {
  auto observed = select_scheduled_workflow_state(connection, expected.workflow_id,
                                                  expected.schedule_id, operation_digest);
  if (!observed) return std::unexpected(std::move(observed.error()));
  auto evidence = postconditions::verify_scheduled_workflow_state(expected, *observed);
  if (!evidence) return std::unexpected(postcondition_failed(evidence.error()));
  if (!evidence->verified) return std::unexpected(postcondition_failed(mismatch));
  return std::move(*evidence);
}

bool definition_belongs(const PreparedScheduledWorkflow& prepared,
                        const std::optional<std::string>& project_id) {
  const contracts::CompiledWorkflowGraph& graph = prepared.graph;
  const contracts::WorkflowAuthoringDefinition& definition = prepared.definition;
  return context_belongs(graph, prepared.snapshot, prepared.context) &&
         definition.workflow_id == graph.workflow_id &&
         definition.workflow_version == graph.workflow_version &&
         definition.project_id == project_id && definition.name == graph.name &&
         definition.description == graph.description;
}

}  // namespace

std::expected<MutationResult<CreateScheduledWorkflowResult>, NativeDataError>
persist_scheduled_workflow_inner(const WorkflowStore& store,
                                 const PreparedScheduledWorkflow& prepared) {
  auto operation_id = validate_operation_id(prepared.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  const contracts::CompiledWorkflowGraph& graph = prepared.graph;
  auto workflow_id = exact_workflow_id(graph.workflow_id);
  if (!workflow_id) return std::unexpected(std::move(workflow_id.error()));
  std::optional<std::string> project_id;
  if (prepared.definition.project_id) {
    auto project =
        validate_entity_id(*prepared.definition.project_id, "project_", "workflow", "projectId");
    if (!project) return std::unexpected(std::move(project.error()));
    project_id = std::move(*project);
  }
  if (Done zone = validate_schedule_timezone(prepared.timezone); !zone) {
    return std::unexpected(std::move(zone.error()));
  }
  if (!definition_belongs(prepared, project_id)) {
    return std::unexpected(NativeDataError::make(
        "workflow_context_mismatch", "scheduled workflow context does not match the compiled graph"));
  }
  const std::string seed_digest = foundation::sha256_hex(
      *workflow_id + ":" + std::to_string(graph.workflow_version) + ":" + *operation_id);
  CreateRoutineSpec routine;
  routine.routine_id = "routine_" + seed_digest.substr(0, 32);
  routine.workflow_id = *workflow_id;
  routine.workflow_version = prepared.definition.workflow_version;
  routine.schedule = prepared.schedule.schedule;
  routine.missed_run_policy = contracts::RoutineMissedRunPolicy::run_once;
  routine.missed_run_cap = 1;
  routine.controlled_destination_ids = prepared.controlled_destination_ids;
  routine.watchdog_condition = prepared.watchdog_condition;
  const RoutineExecutionContext routine_context{prepared.snapshot, prepared.context};
  if (Done valid = validate_routine(routine, routine_context); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  const std::string schedule_id = "schedule_" + seed_digest.substr(0, 32);

  auto encoded_graph = encode_graph(graph);
  if (!encoded_graph) return std::unexpected(std::move(encoded_graph.error()));
  auto encoded_context = encode_context(prepared.snapshot, prepared.context);
  if (!encoded_context) return std::unexpected(std::move(encoded_context.error()));
  auto definition_json = encode(prepared.definition);
  if (!definition_json) return std::unexpected(std::move(definition_json.error()));
  const std::string definition_digest = foundation::sha256_hex(*definition_json);
  auto encoded_routine = encode_routine(routine, routine_context);
  if (!encoded_routine) return std::unexpected(std::move(encoded_routine.error()));
  const std::string request_digest = foundation::digest_json(prepared.request);
  auto first = first_run(routine.schedule, store.now_ms());
  if (!first) return std::unexpected(std::move(first.error()));

  postconditions::ScheduledWorkflowPersistedState expected;
  expected.workflow_id = *workflow_id;
  expected.workflow_version = graph.workflow_version;
  expected.graph_digest = encoded_graph->digest;
  expected.definition_digest = definition_digest;
  expected.context_digest = encoded_context->digest;
  expected.schedule_id = schedule_id;
  expected.routine_id = routine.routine_id;
  expected.source_expression = prepared.schedule.source_expression;
  expected.normalized_expression = prepared.schedule.normalized_expression;
  expected.timezone = prepared.timezone;
  expected.active = prepared.active;
  expected.next_run_at_ms = *first;
  expected.watchdog_condition = prepared.watchdog_condition;
  expected.operation_digest = request_digest;

  using Body = std::expected<CreateScheduledWorkflowResult, NativeDataError>;
  auto outcome = mutate_existing<CreateScheduledWorkflowResult>(
      store.data(), *operation_id, kOperation, kEntityKind, *workflow_id, prepared.request,
      [&](const MutationContext& mutation) -> Body {
        Connection& connection = mutation.connection;
        const std::int64_t now_ms = mutation.now_ms;
        const std::int64_t version = graph.workflow_version;
        if (project_id) {
          if (Done found = require_exists(connection, "projects", "project_id", *project_id,
                                          "project");
              !found) {
            return std::unexpected(std::move(found.error()));
          }
        }
        if (Done inserted = insert_graph_row(connection, graph, *encoded_graph, now_ms, true);
            !inserted) {
          return std::unexpected(std::move(inserted.error()));
        }
        if (Done inserted = insert_context_row(connection, *workflow_id, graph.workflow_version,
                                               *encoded_context, now_ms, true);
            !inserted) {
          return std::unexpected(std::move(inserted.error()));
        }
        SqlStatus workflow_row_inserted = execute_bound(
            connection,
            "INSERT INTO workflows(workflow_id,project_id,name,description,version,state,"
            "graph_digest,last_run_at_ms,created_at_ms,updated_at_ms) "
            "VALUES(?1,?2,?3,?4,?5,'ready',?6,NULL,?7,?7)",
            *workflow_id, project_id, graph.name, graph.description, version,
            encoded_graph->digest, now_ms);
        if (!workflow_row_inserted) {
          return std::unexpected(map_constraint("workflow", workflow_row_inserted.error()));
        }
        SqlStatus defined = execute_bound(
            connection,
            "INSERT INTO workflow_authoring_definitions(workflow_id,workflow_version,"
            "definition_json,definition_digest,created_at_ms) VALUES(?1,?2,?3,?4,?5)",
            *workflow_id, version, *definition_json, definition_digest, now_ms);
        if (!defined) return std::unexpected(map_constraint("workflow", defined.error()));
        if (Done inserted = insert_routine_row(connection, routine, *encoded_routine,
                                               prepared.active, *first, now_ms, true);
            !inserted) {
          return std::unexpected(std::move(inserted.error()));
        }
        SqlStatus scheduled = execute_bound(
            connection,
            "INSERT INTO schedules(schedule_id,routine_id,source_expression,"
            "normalized_expression,timezone,schedule_kind,created_at_ms,updated_at_ms) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?7)",
            schedule_id, routine.routine_id, prepared.schedule.source_expression,
            prepared.schedule.normalized_expression, prepared.timezone,
            foundation::enum_text(prepared.schedule.kind), now_ms);
        if (!scheduled) return std::unexpected(map_constraint("schedule", scheduled.error()));

        auto evidence = verified_rows(connection, expected, request_digest,
                                      "scheduled workflow rows did not match the accepted native "
                                      "plan");
        if (!evidence) return std::unexpected(std::move(evidence.error()));
        CreateScheduledWorkflowResult result;
        auto workflow = select_workflow_record(connection, *workflow_id);
        if (!workflow) return std::unexpected(std::move(workflow.error()));
        result.workflow = std::move(*workflow);
        auto stored_definition = query_single_row(
            connection,
            "SELECT definition_json FROM workflow_authoring_definitions WHERE workflow_id=?1 AND "
            "workflow_version=?2",
            [](const Statement& row) { return row.column_text(0); }, *workflow_id, version);
        if (!stored_definition) return std::unexpected(stored_definition.error().storage());
        auto definition = decode_json<contracts::WorkflowAuthoringDefinition>(
            *stored_definition, "workflow_authoring_definition", "definition");
        if (!definition) return std::unexpected(std::move(definition.error()));
        result.workflow_definition = std::move(*definition);
        auto schedule = select_schedule_record(connection, schedule_id);
        if (!schedule) return std::unexpected(std::move(schedule.error()));
        result.schedule = std::move(*schedule);
        result.operation_digest = request_digest;
        result.persisted_state = expected;
        result.verification = std::move(*evidence);
        return result;
      });
  if (!outcome || outcome->receipt.replayed) return outcome;
  if (Done reopened = verify_reopened_scheduled_workflow(store, *operation_id, *outcome);
      !reopened) {
    return std::unexpected(std::move(reopened.error()));
  }
  foundation::Json fields = foundation::Json::object();
  fields["operation"] = kOperation;
  fields["entityKind"] = kEntityKind;
  fields["resultDigest"] = outcome->receipt.result_digest;
  launch::ActivityLogger::record_best_effort(store.data().activity_logger(),
                                             launch::ActivityLogLevel::info, "data.store",
                                             "scheduled_workflow.committed", fields);
  return outcome;
}

Done verify_reopened_scheduled_workflow(
    const WorkflowStore& store, std::string_view operation_id,
    const MutationResult<CreateScheduledWorkflowResult>& result) {
  return with_connection(store.data(), [&](Connection& connection) -> Done {
    auto reopened = replay_committed<CreateScheduledWorkflowResult>(connection, operation_id);
    if (!reopened) return std::unexpected(std::move(reopened.error()));
    if (!*reopened) return std::unexpected(NativeDataError::not_found("scheduled_workflow_receipt"));
    const MutationResult<CreateScheduledWorkflowResult>& committed = **reopened;
    if (!(committed.value == result.value) ||
        committed.value_digest() != committed.receipt.result_digest) {
      return std::unexpected(
          postcondition_failed("scheduled workflow receipt did not reopen with the committed value"));
    }
    auto digest = stored_request_digest(connection, operation_id);
    if (!digest) return std::unexpected(std::move(digest.error()));
    auto evidence = verified_rows(connection, committed.value.persisted_state, *digest,
                                  "reopened scheduled workflow state did not match the accepted "
                                  "plan");
    if (!evidence) return std::unexpected(std::move(evidence.error()));
    if (!(*evidence == committed.value.verification)) {
      return std::unexpected(
          postcondition_failed("reopened scheduled workflow state did not match the accepted plan"));
    }
    return {};
  });
}

}  // namespace vask::data::store::workflow_store
