// The compiled workflow graph: the executable form of one workflow version, an ordered list of
// effect, deferred and pause steps bound to the turn, decision digest and manifest version they
// were compiled against, with its digest over the exact compact text. Also the pause reason and
// the state texts of step runs and workflow runs that the run records share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/record_tagged.hpp"

namespace vask::workflow::contracts {

enum class WorkflowPauseReason { missing_information, external_configuration };

constexpr auto enum_texts(WorkflowPauseReason) {
  using enum WorkflowPauseReason;
  return std::to_array<foundation::EnumText<WorkflowPauseReason>>(
      {{missing_information, "missing_information"},
       {external_configuration, "external_configuration"}});
}

// The state of one step run. foundation::find_enum is its exact, case-sensitive parser.
enum class WorkflowStepState { pending, reserved, running, paused, verified, failed, recovery_required };

constexpr auto enum_texts(WorkflowStepState) {
  using enum WorkflowStepState;
  return std::to_array<foundation::EnumText<WorkflowStepState>>(
      {{pending, "pending"},
       {reserved, "reserved"},
       {running, "running"},
       {paused, "paused"},
       {verified, "verified"},
       {failed, "failed"},
       {recovery_required, "recovery_required"}});
}

// The status of one workflow run. foundation::find_enum is its exact, case-sensitive parser.
enum class WorkflowInstanceStatus { pending, running, paused, completed, failed, recovery_required, cancelled };

constexpr auto enum_texts(WorkflowInstanceStatus) {
  using enum WorkflowInstanceStatus;
  return std::to_array<foundation::EnumText<WorkflowInstanceStatus>>(
      {{pending, "pending"},
       {running, "running"},
       {paused, "paused"},
       {completed, "completed"},
       {failed, "failed"},
       {recovery_required, "recovery_required"},
       {cancelled, "cancelled"}});
}

enum class CompiledWorkflowStepKind { effect, deferred, pause };

constexpr auto enum_texts(CompiledWorkflowStepKind) {
  using enum CompiledWorkflowStepKind;
  return std::to_array<foundation::EnumText<CompiledWorkflowStepKind>>(
      {{effect, "effect"}, {deferred, "deferred"}, {pause, "pause"}});
}

// The members every compiled step starts with.
struct CompiledStepBinding {
  std::string step_id;
  std::string goal_id;
  std::string capability_id;
  std::vector<std::string> depends_on;

  friend bool operator==(const CompiledStepBinding&, const CompiledStepBinding&) = default;

  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = CompiledStepBinding;
    return field_group(required(&T::step_id, "stepId"), required(&T::goal_id, "goalId"),
                       required(&T::capability_id, "capabilityId"),
                       required(&T::depends_on, "dependsOn"));
  }
};

// Arguments resolved at compile time.
struct CompiledEffectStep : CompiledStepBinding {
  execution::effects::EffectDescriptorV0 effect;
  execution::arguments::ResolvedExecutionArguments arguments;

  friend bool operator==(const CompiledEffectStep&, const CompiledEffectStep&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompiledEffectStep;
    return closed_record("CompiledEffectStep", CompiledStepBinding::json_fields(),
                         required(&T::effect, "effect"), required(&T::arguments, "arguments"));
  }
};

// Arguments resolved only when the step runs.
struct CompiledDeferredStep : CompiledStepBinding {
  foundation::Json model_arguments;

  friend bool operator==(const CompiledDeferredStep&, const CompiledDeferredStep&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompiledDeferredStep;
    return closed_record("CompiledDeferredStep", CompiledStepBinding::json_fields(),
                         required(&T::model_arguments, "modelArguments"));
  }
};

// Waits for information or configuration the run must supply. An absent template is left out of
// the written object; null reads as absent.
struct CompiledPauseStep : CompiledStepBinding {
  WorkflowPauseReason reason = WorkflowPauseReason::missing_information;
  std::vector<std::string> missing_fields;
  std::optional<foundation::Json> argument_template;

  friend bool operator==(const CompiledPauseStep&, const CompiledPauseStep&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompiledPauseStep;
    return closed_record("CompiledPauseStep", CompiledStepBinding::json_fields(),
                         required(&T::reason, "reason"),
                         required(&T::missing_fields, "missingFields"),
                         optional(&T::argument_template, "argumentTemplate")
                             .omit_when_absent()
                             .position_may_be_missing());
  }
};

// In the order of CompiledWorkflowStepKind; written with "kind" first.
using CompiledWorkflowStep = std::variant<CompiledEffectStep, CompiledDeferredStep, CompiledPauseStep>;

// The binding members of any step.
const CompiledStepBinding& step_binding(const CompiledWorkflowStep& step);

struct CompiledWorkflowGraph {
  std::uint16_t schema_version = 1;
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  std::string origin_turn_id;
  std::string decision_digest;
  std::string capability_manifest_version;
  std::string name;
  std::string description;
  std::vector<CompiledWorkflowStep> steps;

  friend bool operator==(const CompiledWorkflowGraph&, const CompiledWorkflowGraph&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompiledWorkflowGraph;
    return closed_record(
        "CompiledWorkflowGraph", required(&T::schema_version, "schemaVersion"),
        required(&T::workflow_id, "workflowId"), required(&T::workflow_version, "workflowVersion"),
        required(&T::origin_turn_id, "originTurnId"),
        required(&T::decision_digest, "decisionDigest"),
        required(&T::capability_manifest_version, "capabilityManifestVersion"),
        required(&T::name, "name"), required(&T::description, "description"),
        required(&T::steps, "steps"));
  }
};

// The graph's compact JSON text: all nine members in order, steps with "kind" first, JSON values
// in their stored member order. What the store keeps and what the digest is taken over.
std::string compiled_workflow_graph_text(const CompiledWorkflowGraph& graph);

// SHA-256 of compiled_workflow_graph_text as 64 lower-case hex digits.
std::string compiled_workflow_graph_digest(const CompiledWorkflowGraph& graph);

// Reads a graph from JSON text with the strict reader's default bounds; every member required,
// unknown or repeated members refused; nothing is checked beyond shape and ranges.
// Errors: the JSON reader's, then the record reader's (kJsonRecordInvalid).
foundation::Result<CompiledWorkflowGraph> read_compiled_workflow_graph(std::string_view text);

}  // namespace vask::workflow::contracts

namespace vask::foundation::record_detail {

template <>
inline Status read_into(const Json& json, workflow::contracts::CompiledWorkflowStep& out) {
  return read_tagged_variant<workflow::contracts::CompiledWorkflowStepKind>(json, out);
}

template <>
inline Json write_from(const workflow::contracts::CompiledWorkflowStep& value) {
  return write_tagged_variant<workflow::contracts::CompiledWorkflowStepKind>(value);
}

}  // namespace vask::foundation::record_detail
