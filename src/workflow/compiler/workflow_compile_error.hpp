// The one error of the workflow compiler and of the proposal contract. It displays as its message
// and has no code of its own: callers wrap it in theirs (the turn pipeline's
// "turn_workflow_compile_failed", the authoring layer's "workflow_authoring_invalid").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "workflow/resolver/step_resolution.hpp"
#include "workflow/schema/argument_schema_validation.hpp"

namespace vask::workflow::compiler {

enum class WorkflowCompileErrorKind : std::uint8_t {
  ProposalSchemaUnsupported,
  ProposalTurnMismatch,
  ManifestVersionMismatch,
  DecisionInvalid,
  ModeNotExecutable,
  StepCountInvalid,
  DisplayTextInvalid,
  IdentifierInvalid,
  StepDuplicated,
  TooManyDependencies,
  DependencyInvalid,
  GraphCycle,
  StepShapeInvalid,
  UnacceptedCapability,
  GoalBindingMissing,
  CapabilitySetIncomplete,
  CapabilityAbsent,
  DeterministicArgumentsUnavailable,
  PauseUnbound,
  ArgumentSchema,
  StepResolution,
  SerializationFailed,
  // The graph's compact text is one the store's strict reader would refuse (size, values, depth).
  GraphTooLarge,
};

struct WorkflowCompileError {
  WorkflowCompileErrorKind kind = WorkflowCompileErrorKind::ProposalSchemaUnsupported;
  // The text that follows the fixed words (an identifier, a step, a decision error's message).
  std::string detail;
  // The carried error of ArgumentSchema and StepResolution, which display as it.
  std::variant<std::monostate, schema::SchemaValidationError, resolver::WorkflowResolutionError>
      cause;

  std::string message() const;

  friend bool operator==(const WorkflowCompileError&, const WorkflowCompileError&) = default;
};

template <class T>
using CompileResult = std::expected<T, WorkflowCompileError>;
using CompileStatus = std::expected<void, WorkflowCompileError>;

inline std::unexpected<WorkflowCompileError> compile_error(WorkflowCompileErrorKind kind,
                                                           std::string detail = {}) {
  return std::unexpected(WorkflowCompileError{kind, std::move(detail), {}});
}

}  // namespace vask::workflow::compiler
