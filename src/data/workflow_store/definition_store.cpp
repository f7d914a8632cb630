#include "data/workflow_store/definition_store.hpp"

#include <string>

#include "data/decode_json.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;

using Done = std::expected<void, NativeDataError>;

NativeDataError context_mismatch() {
  return NativeDataError::make("workflow_context_mismatch",
                               "workflow execution context does not match the compiled graph");
}

// The digest stored for (workflow id, version) in `sql`, or none.
std::expected<std::optional<std::string>, NativeDataError> stored_digest(
    Connection& connection, std::string_view sql, std::string_view workflow_id,
    std::uint32_t version) {
  auto digest = query_single_row(
      connection, sql, [](const Statement& row) { return row.column_text(0); }, workflow_id,
      static_cast<std::int64_t>(version));
  if (!digest) {
    if (digest.error().kind == SqlErrorKind::no_row) return std::optional<std::string>();
    return std::unexpected(digest.error().storage());
  }
  return std::optional<std::string>(std::move(*digest));
}

}  // namespace

Done save_compiled_workflow(const WorkflowStore& store,
                            const contracts::CompiledWorkflowGraph& graph) {
  auto workflow_id = exact_workflow_id(graph.workflow_id);
  if (!workflow_id) return std::unexpected(std::move(workflow_id.error()));
  auto encoded = encode_graph(graph);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return in_write_transaction(store, [&](Connection& connection) -> Done {
    auto existing = stored_digest(
        connection,
        "SELECT graph_digest FROM workflow_graphs WHERE workflow_id=?1 AND workflow_version=?2",
        graph.workflow_id, graph.workflow_version);
    if (!existing) return std::unexpected(std::move(existing.error()));
    const std::int64_t now_ms = store.now_ms();
    if (*existing) {
      if (**existing != encoded->digest) {
        return std::unexpected(
            NativeDataError::make("workflow_definition_conflict",
                                  "workflow version is already bound to another graph digest"));
      }
    } else if (Done inserted = insert_graph_row(connection, graph, *encoded, now_ms, false);
               !inserted) {
      return inserted;
    }
    return ensure_workflow_projection(connection, graph, encoded->digest, now_ms);
  });
}

std::expected<std::optional<contracts::CompiledWorkflowGraph>, NativeDataError>
load_compiled_workflow(const WorkflowStore& store, std::string_view workflow_id,
                       std::uint32_t workflow_version) {
  using Loaded = std::expected<std::optional<contracts::CompiledWorkflowGraph>, NativeDataError>;
  return with_connection(store.data(), [&](Connection& connection) -> Loaded {
    auto row = query_single_row(
        connection,
        "SELECT graph_json,graph_digest FROM workflow_graphs WHERE workflow_id=?1 AND "
        "workflow_version=?2",
        [](const Statement& statement) { return read_columns<std::string, std::string>(statement); },
        workflow_id, static_cast<std::int64_t>(workflow_version));
    if (!row) {
      if (row.error().kind == SqlErrorKind::no_row) {
        return std::optional<contracts::CompiledWorkflowGraph>();
      }
      return std::unexpected(row.error().storage());
    }
    const auto& [graph_json, graph_digest] = *row;
    auto graph = contracts::read_compiled_workflow_graph(graph_json);
    if (!graph) {
      return std::unexpected(NativeDataError::field(kDataCorrupt, "workflow_graph", "graph",
                                                    graph.error().message));
    }
    if (contracts::compiled_workflow_graph_digest(*graph) != graph_digest) {
      return std::unexpected(NativeDataError::make("workflow_graph_corrupt",
                                                   "stored workflow graph digest does not match"));
    }
    return std::optional<contracts::CompiledWorkflowGraph>(std::move(*graph));
  });
}

Done save_workflow_execution_context(const WorkflowStore& store,
                                     const contracts::CompiledWorkflowGraph& graph,
                                     const routing::TurnSnapshot& snapshot,
                                     const routing::TurnExecutionContext& context) {
  if (!context_belongs(graph, snapshot, context)) return std::unexpected(context_mismatch());
  auto encoded = encode_context(snapshot, context);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return with_write_guard(store, [&](Connection& connection) -> Done {
    auto existing = stored_digest(connection,
                                  "SELECT context_digest FROM workflow_execution_contexts WHERE "
                                  "workflow_id=?1 AND workflow_version=?2",
                                  graph.workflow_id, graph.workflow_version);
    if (!existing) return std::unexpected(std::move(existing.error()));
    if (*existing) {
      if (**existing == encoded->digest) return {};
      return std::unexpected(
          NativeDataError::make("workflow_context_conflict",
                                "workflow version is already bound to another execution context"));
    }
    return insert_context_row(connection, graph.workflow_id, graph.workflow_version, *encoded,
                              store.now_ms(), false);
  });
}

std::expected<WorkflowExecutionContextPair, NativeDataError> load_workflow_execution_context(
    const WorkflowStore& store, std::string_view workflow_id, std::uint32_t workflow_version) {
  using Loaded = std::expected<WorkflowExecutionContextPair, NativeDataError>;
  return with_connection(store.data(), [&](Connection& connection) -> Loaded {
    auto row = query_single_row(
        connection,
        "SELECT snapshot_json,envelope_json,context_digest FROM workflow_execution_contexts "
        "WHERE workflow_id=?1 AND workflow_version=?2",
        [](const Statement& statement) {
          return read_columns<std::string, std::string, std::string>(statement);
        },
        workflow_id, static_cast<std::int64_t>(workflow_version));
    if (!row) return std::unexpected(row.error().storage());
    const auto& [snapshot_json, envelope_json, digest] = *row;
    if (context_digest(snapshot_json, envelope_json) != digest) {
      return std::unexpected(
          NativeDataError::make("workflow_context_corrupt",
                                "stored workflow execution context digest does not match"));
    }
    auto snapshot_value = foundation::read_json(snapshot_json);
    if (!snapshot_value) {
      return std::unexpected(NativeDataError::field(kDataCorrupt, "workflow_context", "snapshot",
                                                    snapshot_value.error().message));
    }
    auto snapshot = routing::read_turn_snapshot(*snapshot_value);
    if (!snapshot) {
      return std::unexpected(NativeDataError::field(kDataCorrupt, "workflow_context", "snapshot",
                                                    snapshot.error().message));
    }
    auto context =
        decode_json<routing::TurnExecutionContext>(envelope_json, "workflow_context", "envelope");
    if (!context) return std::unexpected(std::move(context.error()));
    return WorkflowExecutionContextPair{std::move(*snapshot), std::move(*context)};
  });
}

std::expected<std::optional<contracts::WorkflowAuthoringDefinition>, NativeDataError>
load_workflow_authoring_definition(const WorkflowStore& store, std::string_view workflow_id,
                                   std::uint32_t workflow_version) {
  using Loaded =
      std::expected<std::optional<contracts::WorkflowAuthoringDefinition>, NativeDataError>;
  auto id = validate_entity_id(workflow_id, "workflow_", "workflow", "workflowId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(store.data(), [&](Connection& connection) -> Loaded {
    auto row = query_single_row(
        connection,
        "SELECT definition_json,definition_digest FROM workflow_authoring_definitions WHERE "
        "workflow_id=?1 AND workflow_version=?2",
        [](const Statement& statement) { return read_columns<std::string, std::string>(statement); },
        *id, static_cast<std::int64_t>(workflow_version));
    if (!row) {
      if (row.error().kind == SqlErrorKind::no_row) {
        return std::optional<contracts::WorkflowAuthoringDefinition>();
      }
      return std::unexpected(row.error().storage());
    }
    const auto& [definition_json, digest] = *row;
    if (foundation::sha256_hex(definition_json) != digest) {
      return std::unexpected(
          NativeDataError::make("workflow_authoring_definition_corrupt",
                                "stored workflow authoring definition digest does not match"));
    }
    auto definition = contracts::WorkflowAuthoringDefinition::from_json(definition_json);
    if (!definition) {
      return std::unexpected(NativeDataError::field(kDataCorrupt, "workflow_authoring_definition",
                                                    "definition", definition.error().message));
    }
    if (definition->workflow_id != *id || definition->workflow_version != workflow_version) {
      return std::unexpected(
          NativeDataError::make("workflow_authoring_definition_corrupt",
                                "stored workflow authoring definition identity does not match"));
    }
    return std::optional<contracts::WorkflowAuthoringDefinition>(std::move(*definition));
  });
}

std::expected<MutationResult<data::WorkflowRecord>, NativeDataError> persist_authored_workflow(
    const WorkflowStore& store, const AuthoredWorkflowSave& save) {
  auto operation_id = validate_operation_id(save.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  const contracts::CompiledWorkflowGraph& graph = save.graph;
  auto workflow_id = exact_workflow_id(graph.workflow_id);
  if (!workflow_id) return std::unexpected(std::move(workflow_id.error()));
  std::optional<std::string> project_id;
  if (save.project_id) {
    auto project = validate_entity_id(*save.project_id, "project_", "workflow", "projectId");
    if (!project) return std::unexpected(std::move(project.error()));
    project_id = std::move(*project);
  }
  const contracts::WorkflowAuthoringDefinition& definition = save.definition;
  if (!context_belongs(graph, save.snapshot, save.context) ||
      definition.workflow_id != graph.workflow_id ||
      definition.workflow_version != graph.workflow_version || definition.name != graph.name ||
      definition.description != graph.description || definition.project_id != project_id) {
    return std::unexpected(context_mismatch());
  }
  auto encoded_graph = encode_graph(graph);
  if (!encoded_graph) return std::unexpected(std::move(encoded_graph.error()));
  auto encoded_context = encode_context(save.snapshot, save.context);
  if (!encoded_context) return std::unexpected(std::move(encoded_context.error()));
  auto definition_json = encode(definition);
  if (!definition_json) return std::unexpected(std::move(definition_json.error()));
  const std::string definition_digest = foundation::sha256_hex(*definition_json);

  foundation::Json request = foundation::Json::object();
  request["workflowId"] = *workflow_id;
  request["workflowVersion"] = graph.workflow_version;
  request["projectId"] = project_id ? foundation::Json(*project_id) : foundation::Json(nullptr);
  request["expectedVersion"] = save.expected_version ? foundation::Json(*save.expected_version)
                                                     : foundation::Json(nullptr);
  request["graphDigest"] = encoded_graph->digest;
  request["contextDigest"] = encoded_context->digest;
  request["authoringDigest"] = definition_digest;

  return mutate_existing<data::WorkflowRecord>(
      store.data(), *operation_id, save.operation, "workflow", *workflow_id, request,
      [&](const MutationContext& mutation) -> std::expected<data::WorkflowRecord, NativeDataError> {
        Connection& connection = mutation.connection;
        const std::int64_t now_ms = mutation.now_ms;
        if (project_id) {
          if (Done found = require_exists(connection, "projects", "project_id", *project_id,
                                          "project");
              !found) {
            return std::unexpected(std::move(found.error()));
          }
        }
        auto stored_version = query_single_row(
            connection, "SELECT version FROM workflows WHERE workflow_id=?1",
            [](const Statement& row) { return row.column_i64(0); }, *workflow_id);
        const bool exists = stored_version.has_value();
        if (!stored_version && stored_version.error().kind != SqlErrorKind::no_row) {
          return std::unexpected(stored_version.error().storage());
        }
        if (exists && (!save.expected_version ||
                       static_cast<std::int64_t>(*save.expected_version) != *stored_version)) {
          return std::unexpected(NativeDataError::make("workflow_version_conflict",
                                                       "workflow changed since it was opened"));
        }
        if (!exists && save.expected_version) {
          return std::unexpected(NativeDataError::not_found("workflow"));
        }
        if (Done graph_row = insert_graph_row(connection, graph, *encoded_graph, now_ms, true);
            !graph_row) {
          return std::unexpected(std::move(graph_row.error()));
        }
        if (Done context_row = insert_context_row(connection, *workflow_id, graph.workflow_version,
                                                  *encoded_context, now_ms, true);
            !context_row) {
          return std::unexpected(std::move(context_row.error()));
        }
        const std::int64_t version = graph.workflow_version;
        if (exists) {
          if (Done updated = update_one(
                  connection,
                  "UPDATE workflows SET project_id=?2,name=?3,description=?4,version=?5,"
                  "state='ready',graph_digest=?6,updated_at_ms=MAX(?7,created_at_ms) "
                  "WHERE workflow_id=?1",
                  "workflow", *workflow_id, project_id, graph.name, graph.description, version,
                  encoded_graph->digest, now_ms);
              !updated) {
            return std::unexpected(std::move(updated.error()));
          }
        } else {
          SqlStatus inserted = execute_bound(
              connection,
              "INSERT INTO workflows(workflow_id,project_id,name,description,version,state,"
              "graph_digest,last_run_at_ms,created_at_ms,updated_at_ms) "
              "VALUES(?1,?2,?3,?4,?5,'ready',?6,NULL,?7,?7)",
              *workflow_id, project_id, graph.name, graph.description, version,
              encoded_graph->digest, now_ms);
          if (!inserted) return std::unexpected(map_constraint("workflow", inserted.error()));
        }
        SqlStatus defined = execute_bound(
            connection,
            "INSERT INTO workflow_authoring_definitions(workflow_id,workflow_version,"
            "definition_json,definition_digest,created_at_ms) VALUES(?1,?2,?3,?4,?5)",
            *workflow_id, version, *definition_json, definition_digest, now_ms);
        if (!defined) return std::unexpected(map_constraint("workflow", defined.error()));
        return select_workflow_record(connection, *workflow_id);
      });
}

std::expected<std::optional<contracts::WorkflowInstanceRecord>, NativeDataError>
load_workflow_instance(const WorkflowStore& store, std::string_view instance_id) {
  return with_connection(store.data(), [&](Connection& connection) {
    return load_instance_row(connection, instance_id);
  });
}

std::expected<std::vector<data::WorkflowRecord>, NativeDataError>
list_workflows_including_archived(const WorkflowStore& store, bool include_archived,
                                  std::optional<std::string_view> project_id) {
  using Listed = std::expected<std::vector<data::WorkflowRecord>, NativeDataError>;
  std::optional<std::string> project;
  if (project_id) {
    auto validated = validate_entity_id(*project_id, "project_", "workflow", "projectId");
    if (!validated) return std::unexpected(std::move(validated.error()));
    project = std::move(*validated);
  }
  return with_connection(store.data(), [&](Connection& connection) -> Listed {
    const std::string sql =
        "SELECT " + std::string(kWorkflowColumns) +
        " FROM workflows WHERE (?1=1 OR state!='archived') AND (?2 IS NULL OR project_id=?2) AND "
        "NOT EXISTS(SELECT 1 FROM recoverable_workflow_deletions d WHERE "
        "d.workflow_id=workflows.workflow_id) ORDER BY updated_at_ms DESC,workflow_id";
    auto statement = prepare_bound(connection, sql, std::int64_t{include_archived ? 1 : 0}, project);
    if (!statement) return std::unexpected(statement.error().storage());
    return collect_rows(*statement, workflow_row);
  });
}

}  // namespace vask::data::store::workflow_store
