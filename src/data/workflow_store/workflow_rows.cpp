#include "data/workflow_store/workflow_rows.hpp"

#include <limits>

#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;

// A column value that the record cannot hold: the whole row is corrupt.
template <class T>
using Mapped = SqlResult<T>;

Mapped<std::uint32_t> version_column(const Statement& row, int column) {
  auto value = row.column_i64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(invalid_sql());
  }
  return static_cast<std::uint32_t>(*value);
}

// Exactly one JSON value of T in `text`, by T's record reader.
template <class T>
std::optional<T> decode_value(std::string_view text) {
  auto json = foundation::read_json(text);
  if (!json) return std::nullopt;
  auto value = foundation::read_json_value<T>(*json);
  if (!value) return std::nullopt;
  return std::move(*value);
}

template <class T>
Mapped<T> json_column(const Statement& row, int column) {
  auto text = row.column_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  std::optional<T> value = decode_value<T>(*text);
  if (!value) return std::unexpected(invalid_sql());
  return std::move(*value);
}

template <class T>
Mapped<std::optional<T>> optional_json_column(const Statement& row, int column) {
  auto text = row.column_optional_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::optional<T>();
  std::optional<T> value = decode_value<T>(**text);
  if (!value) return std::unexpected(invalid_sql());
  return value;
}

Mapped<std::optional<execution::receipts::NativeReceipt>> optional_receipt_column(
    const Statement& row, int column) {
  auto text = row.column_optional_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::optional<execution::receipts::NativeReceipt>();
  auto receipt = execution::receipts::read_receipt_text(**text);
  if (!receipt) return std::unexpected(invalid_sql());
  return std::optional<execution::receipts::NativeReceipt>(std::move(*receipt));
}

template <class E>
Mapped<E> enum_column(const Statement& row, int column) {
  auto text = row.column_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  std::optional<E> value = foundation::find_enum<E>(*text);
  if (!value) return std::unexpected(invalid_sql());
  return *value;
}

template <class E>
Mapped<std::optional<E>> optional_enum_column(const Statement& row, int column) {
  auto text = row.column_optional_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::optional<E>();
  std::optional<E> value = foundation::find_enum<E>(**text);
  if (!value) return std::unexpected(invalid_sql());
  return value;
}

// Stores a mapped column into `out`, or keeps the first failure.
template <class T, class Out>
bool take(Mapped<T> value, Out& out, std::optional<SqlError>& failure) {
  if (!value) {
    failure = std::move(value.error());
    return false;
  }
  out = std::move(*value);
  return true;
}

// A routine's watchdog and run state from five columns starting at `column`: watchdog
// condition, watchdog state, active (kept raw for the caller to judge), next run, pause reason.
template <class Record>
bool take_routine_state(const Statement& row, int column, Record& record, std::int64_t& active,
                        std::optional<SqlError>& failure) {
  return take(optional_json_column<contracts::WatchdogCondition>(row, column),
              record.watchdog_condition, failure) &&
         take(optional_json_column<contracts::WatchdogState>(row, column + 1),
              record.watchdog_state, failure) &&
         take(row.column_i64(column + 2), active, failure) &&
         take(row.column_optional_i64(column + 3), record.next_run_at_ms, failure) &&
         take(row.column_optional_text(column + 4), record.pause_reason_code, failure);
}

template <class T>
std::expected<std::string, NativeDataError> checked_text(std::string text, auto&& read_back) {
  auto read = read_back(std::string_view(text));
  if (!read) return std::unexpected(NativeDataError::storage(read.error().message));
  return text;
}

template <class T>
std::expected<std::string, NativeDataError> encode_record(const T& value) {
  std::string text = foundation::write_compact_json(foundation::write_json_value(value));
  return checked_text<T>(std::move(text), [](std::string_view written) -> foundation::Result<T> {
    auto json = foundation::read_json(written);
    if (!json) return std::unexpected(json.error());
    return foundation::read_json_value<T>(*json);
  });
}

}  // namespace

SqlError invalid_sql() {
  return sql_decode_error(NativeDataError::make(kDataCorrupt, kWorkflowRowCorrupt));
}

SqlResult<data::WorkflowRecord> workflow_row(const Statement& row) {
  data::WorkflowRecord record;
  std::optional<SqlError> failure;
  auto version = row.column_i64(4);
  if (version && (*version < 0 || *version > std::numeric_limits<std::uint32_t>::max())) {
    return std::unexpected(sql_decode_error(NativeDataError::corrupt("workflow", "version")));
  }
  auto texts = read_columns<std::string, std::optional<std::string>, std::string, std::string>(row);
  if (!texts) return std::unexpected(std::move(texts.error()));
  if (!version) return std::unexpected(std::move(version.error()));
  auto rest = read_columns<std::string, std::string, std::optional<std::int64_t>, std::int64_t,
                           std::int64_t>(row, 5);
  if (!rest) return std::unexpected(std::move(rest.error()));
  std::tie(record.workflow_id, record.project_id, record.name, record.description) =
      std::move(*texts);
  record.version = static_cast<std::uint32_t>(*version);
  std::tie(record.state, record.graph_digest, record.last_run_at_ms, record.created_at_ms,
           record.updated_at_ms) = std::move(*rest);
  return record;
}

SqlResult<WorkflowStepRecord> workflow_step_row(const Statement& row) {
  WorkflowStepRecord step;
  std::optional<SqlError> failure;
  auto ids = read_columns<std::string, std::string, std::int64_t, std::string, std::string>(row);
  if (!ids) return std::unexpected(std::move(ids.error()));
  std::int64_t ordinal = 0;
  std::tie(step.instance_id, step.step_id, ordinal, step.goal_id, step.capability_id) =
      std::move(*ids);
  if (ordinal < 0) return std::unexpected(invalid_sql());
  step.ordinal = static_cast<std::uint64_t>(ordinal);
  const bool mapped =
      take(json_column<std::vector<std::string>>(row, 5), step.depends_on, failure) &&
      take(enum_column<contracts::WorkflowStepState>(row, 6), step.state, failure) &&
      take(optional_json_column<execution::effects::EffectDescriptorV0>(row, 7), step.effect,
           failure) &&
      take(optional_json_column<execution::arguments::ResolvedExecutionArguments>(row, 8),
           step.arguments, failure) &&
      take(optional_enum_column<contracts::WorkflowPauseReason>(row, 9), step.pause_reason,
           failure) &&
      take(json_column<std::vector<std::string>>(row, 10), step.missing_fields, failure) &&
      take(optional_receipt_column(row, 11), step.receipt, failure) &&
      take(row.column_optional_text(12), step.receipt_digest, failure) &&
      take(row.column_optional_text(13), step.error_code, failure);
  if (!mapped) return std::unexpected(std::move(*failure));
  return step;
}

SqlResult<contracts::WorkflowInstanceRecord> workflow_instance_row(const Statement& row) {
  contracts::WorkflowInstanceRecord record;
  std::optional<SqlError> failure;
  const bool mapped =
      take(row.column_text(0), record.instance_id, failure) &&
      take(row.column_text(1), record.workflow_id, failure) &&
      take(version_column(row, 2), record.workflow_version, failure) &&
      take(row.column_text(3), record.origin_turn_id, failure) &&
      take(row.column_text(4), record.decision_digest, failure) &&
      take(row.column_text(5), record.capability_manifest_version, failure) &&
      take(row.column_text(6), record.run_key, failure) &&
      take(enum_column<contracts::WorkflowInstanceStatus>(row, 7), record.status, failure) &&
      take(row.column_optional_text(8), record.current_step_id, failure) &&
      take(optional_json_column<foundation::Json>(row, 9), record.output, failure) &&
      take(optional_enum_column<contracts::WorkflowPauseReason>(row, 10), record.pause_reason,
           failure) &&
      take(row.column_optional_text(11), record.error_code, failure) &&
      take(row.column_i64(12), record.created_at_ms, failure) &&
      take(row.column_i64(13), record.updated_at_ms, failure) &&
      take(row.column_optional_i64(14), record.completed_at_ms, failure);
  if (!mapped) return std::unexpected(std::move(*failure));
  return record;
}

SqlResult<contracts::RoutineRecord> workflow_routine_row(const Statement& row) {
  contracts::RoutineRecord record;
  std::optional<SqlError> failure;
  std::int64_t active = 0;
  std::int64_t cap = 0;
  const bool mapped =
      take(row.column_text(0), record.routine_id, failure) &&
      take(row.column_text(1), record.workflow_id, failure) &&
      take(version_column(row, 2), record.workflow_version, failure) &&
      take(json_column<contracts::RoutineSchedule>(row, 3), record.schedule, failure) &&
      take(enum_column<contracts::RoutineMissedRunPolicy>(row, 4), record.missed_run_policy,
           failure) &&
      take(row.column_i64(5), cap, failure) &&
      take(json_column<std::vector<std::string>>(row, 6), record.required_connection_ids,
           failure) &&
      take(json_column<std::vector<std::string>>(row, 7), record.controlled_destination_ids,
           failure) &&
      take_routine_state(row, 8, record, active, failure) &&
      take(row.column_i64(13), record.created_at_ms, failure) &&
      take(row.column_i64(14), record.updated_at_ms, failure);
  if (!mapped) return std::unexpected(std::move(*failure));
  if (cap < 1 || cap > 12 || (active != 0 && active != 1)) return std::unexpected(invalid_sql());
  record.missed_run_cap = static_cast<std::uint8_t>(cap);
  record.active = active == 1;
  return record;
}

std::string schedule_query(std::string_view tail) {
  std::string sql(kScheduleQuery);
  sql.append(tail);
  return sql;
}

SqlResult<scheduling::contracts::ScheduleRecord> schedule_row(const Statement& row) {
  scheduling::contracts::ScheduleRecord record;
  std::optional<SqlError> failure;
  std::string kind;
  std::int64_t active = 0;
  const bool mapped =
      take(row.column_text(0), record.schedule_id, failure) &&
      take(row.column_text(1), record.routine_id, failure) &&
      take(row.column_text(2), record.workflow_id, failure) &&
      take(version_column(row, 3), record.workflow_version, failure) &&
      take(row.column_text(4), record.workflow_name, failure) &&
      take(row.column_optional_text(5), record.project_id, failure) &&
      take(row.column_text(6), record.source_expression, failure) &&
      take(row.column_text(7), record.normalized_expression, failure) &&
      take(row.column_text(8), kind, failure) &&
      take(row.column_text(9), record.timezone, failure) &&
      take_routine_state(row, 10, record, active, failure) &&
      take(row.column_i64(15), record.created_at_ms, failure) &&
      take(row.column_i64(16), record.updated_at_ms, failure);
  if (!mapped) return std::unexpected(std::move(*failure));
  auto parsed = scheduling::contracts::parse_schedule_kind(kind);
  if (!parsed || (active != 0 && active != 1)) return std::unexpected(invalid_sql());
  record.schedule_kind = *parsed;
  record.active = active == 1;
  return record;
}

std::expected<std::optional<contracts::WorkflowInstanceRecord>, NativeDataError>
load_instance_row(Connection& connection, std::string_view instance_id) {
  const std::string sql = "SELECT " + std::string(kInstanceColumns) +
                          " FROM workflow_instances WHERE instance_id=?1";
  auto record = query_single_row(connection, sql, workflow_instance_row, instance_id);
  if (!record) {
    if (record.error().kind == SqlErrorKind::no_row) {
      return std::optional<contracts::WorkflowInstanceRecord>();
    }
    return std::unexpected(record.error().storage());
  }
  return std::optional<contracts::WorkflowInstanceRecord>(std::move(*record));
}

std::expected<data::WorkflowRecord, NativeDataError> select_workflow_record(
    Connection& connection, std::string_view workflow_id) {
  const std::string sql =
      "SELECT " + std::string(kWorkflowColumns) + " FROM workflows WHERE workflow_id=?1";
  auto record = query_single_row(connection, sql, workflow_row, workflow_id);
  if (!record) {
    if (record.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::not_found("workflow"));
    }
    return std::unexpected(record.error().storage());
  }
  return std::move(*record);
}

std::expected<void, NativeDataError> ensure_workflow_projection(
    Connection& connection, const contracts::CompiledWorkflowGraph& graph,
    std::string_view graph_digest, std::int64_t now_ms) {
  const std::int64_t version = graph.workflow_version;
  // An advancing version never moves updated_at_ms below created_at_ms, whatever the clock says.
  SqlStatus upserted = execute_bound(
      connection,
      "INSERT INTO workflows(workflow_id,project_id,name,description,version,state,graph_digest,"
      "last_run_at_ms,created_at_ms,updated_at_ms) VALUES(?1,NULL,?2,?3,?4,'ready',?5,NULL,?6,?6) "
      "ON CONFLICT(workflow_id) DO UPDATE SET name=excluded.name,description=excluded.description,"
      "version=excluded.version,state='ready',graph_digest=excluded.graph_digest,"
      "updated_at_ms=MAX(excluded.updated_at_ms,workflows.created_at_ms) "
      "WHERE excluded.version > workflows.version",
      graph.workflow_id, graph.name, graph.description, version, graph_digest, now_ms);
  if (!upserted) return std::unexpected(upserted.error().storage());
  auto stored = query_single_row(
      connection, "SELECT version,graph_digest FROM workflows WHERE workflow_id=?1",
      [](const Statement& row) { return read_columns<std::int64_t, std::string>(row); },
      graph.workflow_id);
  if (!stored) return std::unexpected(stored.error().storage());
  const auto& [stored_version, stored_digest] = *stored;
  if (stored_version > version) return {};
  if (stored_version == version) {
    if (stored_digest == graph_digest) return {};
    return std::unexpected(NativeDataError::make(
        "workflow_projection_conflict",
        "workflow projection version is bound to another graph digest"));
  }
  return std::unexpected(NativeDataError::make(
      "workflow_projection_missing",
      "workflow projection did not advance to the saved graph version"));
}

std::expected<std::string, NativeDataError> exact_workflow_id(std::string_view workflow_id) {
  auto validated = validate_entity_id(workflow_id, "workflow_", "workflow", "workflowId");
  if (!validated) return std::unexpected(std::move(validated.error()));
  if (*validated != workflow_id) {
    return std::unexpected(NativeDataError::field(
        kDataInvalidField, "workflow", "workflowId",
        "identifier must not carry surrounding white space"));
  }
  return std::move(*validated);
}

std::expected<EncodedGraph, NativeDataError> encode_graph(
    const contracts::CompiledWorkflowGraph& graph) {
  std::string text = contracts::compiled_workflow_graph_text(graph);
  auto read = contracts::read_compiled_workflow_graph(text);
  if (!read) {
    return std::unexpected(NativeDataError::make("workflow_graph_invalid", read.error().message));
  }
  if (*read != graph) {
    return std::unexpected(NativeDataError::make(
        "workflow_graph_invalid", "workflow graph does not read back as itself"));
  }
  std::string digest = contracts::compiled_workflow_graph_digest(graph);
  return EncodedGraph{std::move(text), std::move(digest)};
}

std::expected<std::string, NativeDataError> encode(const routing::TurnSnapshot& snapshot) {
  return checked_text<routing::TurnSnapshot>(
      routing::turn_snapshot_text(snapshot),
      [](std::string_view text) -> foundation::Result<routing::TurnSnapshot> {
        auto json = foundation::read_json(text);
        if (!json) return std::unexpected(json.error());
        return routing::read_turn_snapshot(*json);
      });
}

std::expected<std::string, NativeDataError> encode(const routing::TurnExecutionContext& context) {
  return encode_record(context);
}

std::expected<std::string, NativeDataError> encode(
    const contracts::WorkflowAuthoringDefinition& definition) {
  return checked_text<contracts::WorkflowAuthoringDefinition>(
      definition.to_json(), [](std::string_view text) {
        return contracts::WorkflowAuthoringDefinition::from_json(text);
      });
}

std::expected<std::string, NativeDataError> encode(
    const execution::effects::EffectDescriptorV0& effect) {
  return encode_record(effect);
}

std::expected<std::string, NativeDataError> encode(
    const execution::arguments::ResolvedExecutionArguments& arguments) {
  return encode_record(arguments);
}

std::expected<std::string, NativeDataError> encode(
    const execution::receipts::NativeReceipt& receipt) {
  return checked_text<execution::receipts::NativeReceipt>(
      execution::receipts::write_receipt_compact(receipt),
      [](std::string_view text) { return execution::receipts::read_receipt_text(text); });
}

std::expected<std::string, NativeDataError> encode(const std::vector<std::string>& texts) {
  return encode_record(texts);
}

std::expected<std::string, NativeDataError> encode_output(const foundation::Json& output) {
  return checked_text<foundation::Json>(foundation::write_compact_json(output),
                                        [](std::string_view text) {
                                          return foundation::read_json(text);
                                        });
}

bool context_belongs(const contracts::CompiledWorkflowGraph& graph,
                     const routing::TurnSnapshot& snapshot,
                     const routing::TurnExecutionContext& context) {
  return graph.origin_turn_id == snapshot.turn_id &&
         graph.origin_turn_id == context.decision.turn_id &&
         graph.capability_manifest_version == snapshot.capability_manifest_version;
}

std::string context_digest(std::string_view snapshot_json, std::string_view envelope_json) {
  std::string material(snapshot_json);
  material += ':';
  material += envelope_json;
  return foundation::sha256_hex(material);
}

std::expected<EncodedContext, NativeDataError> encode_context(
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context) {
  auto snapshot_json = encode(snapshot);
  if (!snapshot_json) return std::unexpected(std::move(snapshot_json.error()));
  auto envelope_json = encode(context);
  if (!envelope_json) return std::unexpected(std::move(envelope_json.error()));
  std::string digest = context_digest(*snapshot_json, *envelope_json);
  return EncodedContext{std::move(*snapshot_json), std::move(*envelope_json), std::move(digest)};
}

std::expected<void, NativeDataError> insert_graph_row(Connection& connection, const contracts::CompiledWorkflowGraph& graph,
                      const EncodedGraph& encoded, std::int64_t now_ms,
                      bool map_constraints) {
  SqlStatus inserted = execute_bound(
      connection,
      "INSERT INTO workflow_graphs(workflow_id,workflow_version,origin_turn_id,decision_digest,"
      "capability_manifest_version,graph_json,graph_digest,created_at_ms) "
      "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)",
      graph.workflow_id, static_cast<std::int64_t>(graph.workflow_version), graph.origin_turn_id,
      graph.decision_digest, graph.capability_manifest_version, encoded.text, encoded.digest,
      now_ms);
  if (inserted) return {};
  return std::unexpected(map_constraints ? map_constraint("workflow", inserted.error())
                                         : inserted.error().storage());
}

std::expected<void, NativeDataError> insert_context_row(Connection& connection, std::string_view workflow_id,
                        std::uint32_t version, const EncodedContext& encoded,
                        std::int64_t now_ms, bool map_constraints) {
  SqlStatus inserted = execute_bound(
      connection,
      "INSERT INTO workflow_execution_contexts(workflow_id,workflow_version,snapshot_json,"
      "envelope_json,context_digest,created_at_ms) VALUES(?1,?2,?3,?4,?5,?6)",
      workflow_id, static_cast<std::int64_t>(version), encoded.snapshot_json,
      encoded.envelope_json, encoded.digest, now_ms);
  if (inserted) return {};
  return std::unexpected(map_constraints ? map_constraint("workflow", inserted.error())
                                         : inserted.error().storage());
}

}  // namespace vask::data::store::workflow_store
