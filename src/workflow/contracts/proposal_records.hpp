// How a workflow is described before it is compiled: the content model's proposal (steps with
// arguments or a pause) and the user's authored definition, with the capability offers the editor
// shows. Readers check shape and types only; the compiler judges everything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"

namespace vask::workflow::contracts {

// Proposal and definition texts nest at most this deep, the record itself counting as the first
// level.
inline constexpr std::size_t kProposalMaxDepth = 127;

struct WorkflowPauseProposal {
  WorkflowPauseReason reason = WorkflowPauseReason::missing_information;
  std::vector<std::string> missing_fields;

  friend bool operator==(const WorkflowPauseProposal&, const WorkflowPauseProposal&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowPauseProposal;
    return closed_record("WorkflowPauseProposal", required(&T::reason, "reason"),
                         required(&T::missing_fields, "missingFields"));
  }
};

// "arguments" and "pause" read null as none and are left out when none; the positional form may
// end after "capabilityId".
struct WorkflowStepProposal {
  std::string step_id;
  std::string goal_id;
  std::string capability_id;
  std::vector<std::string> depends_on;
  std::optional<foundation::Json> arguments;
  std::optional<WorkflowPauseProposal> pause;

  friend bool operator==(const WorkflowStepProposal&, const WorkflowStepProposal&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowStepProposal;
    return closed_record(
        "WorkflowStepProposal", required(&T::step_id, "stepId"), required(&T::goal_id, "goalId"),
        required(&T::capability_id, "capabilityId"), defaulted(&T::depends_on, "dependsOn"),
        optional(&T::arguments, "arguments").omit_when_absent().position_may_be_missing(),
        optional(&T::pause, "pause").omit_when_absent().position_may_be_missing());
  }
};

struct WorkflowContentProposal {
  std::uint16_t schema_version = 1;
  std::string turn_id;
  std::string name;
  std::string description;
  std::vector<WorkflowStepProposal> steps;

  friend bool operator==(const WorkflowContentProposal&, const WorkflowContentProposal&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowContentProposal;
    return closed_record("WorkflowContentProposal",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::turn_id, "turnId"), required(&T::name, "name"),
                         required(&T::description, "description"), required(&T::steps, "steps"));
  }
};

// Reads the model's proposal from its (already trimmed) answer text: the strict reader with
// nesting bounded by kProposalMaxDepth, then the closed records above.
// Errors: the JSON reader's, then the record reader's (kJsonRecordInvalid).
foundation::Result<WorkflowContentProposal> read_workflow_content_proposal(std::string_view text);

// An absent "arguments" reads as an empty object; an explicit null stays null.
struct WorkflowAuthoringStep {
  std::string capability_id;
  foundation::Json arguments = foundation::Json::object();

  friend bool operator==(const WorkflowAuthoringStep&, const WorkflowAuthoringStep&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowAuthoringStep;
    return closed_record("WorkflowAuthoringStep", required(&T::capability_id, "capabilityId"),
                         defaulted(&T::arguments, "arguments"));
  }
};

// Unknown members are skipped and gone when written again; "projectId" is always written.
struct WorkflowAuthoringDefinition {
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  std::optional<std::string> project_id;
  std::string name;
  std::string description;
  std::vector<WorkflowAuthoringStep> steps;

  friend bool operator==(const WorkflowAuthoringDefinition&,
                         const WorkflowAuthoringDefinition&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowAuthoringDefinition;
    return open_record("WorkflowAuthoringDefinition", required(&T::workflow_id, "workflowId"),
                       required(&T::workflow_version, "workflowVersion"),
                       optional(&T::project_id, "projectId"), required(&T::name, "name"),
                       required(&T::description, "description"), required(&T::steps, "steps"));
  }

  // Reads a stored definition from JSON text (the strict reader, nesting bounded by
  // kProposalMaxDepth, then this record's reader).
  static foundation::Result<WorkflowAuthoringDefinition> from_json(std::string_view text);

  // The compact JSON text whose SHA-256 the store keeps beside it.
  std::string to_json() const;
};

// A capability the editor offers for a step; only written.
struct WorkflowAuthoringCapability {
  std::string capability_id;
  std::string localization_key;
  std::string description;
  foundation::Json arguments_schema;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowAuthoringCapability;
    return closed_record("WorkflowAuthoringCapability",
                         required(&T::capability_id, "capabilityId"),
                         required(&T::localization_key, "localizationKey"),
                         required(&T::description, "description"),
                         required(&T::arguments_schema, "argumentsSchema"));
  }
};

}  // namespace vask::workflow::contracts
