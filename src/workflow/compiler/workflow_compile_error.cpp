#include "workflow/compiler/workflow_compile_error.hpp"

#include <array>
#include <string_view>

namespace vask::workflow::compiler {
namespace {

// Indexed by kind; ArgumentSchema and StepResolution display as their cause instead.
constexpr std::array<std::string_view, 23> kMessages = {
    "workflow proposal schema is unsupported",
    "workflow proposal belongs to another turn",
    "workflow manifest version does not match the turn",
    "accepted turn decision is invalid: ",
    "turn mode cannot produce an executable workflow",
    "workflow step count is invalid",
    "workflow name or description is invalid",
    "workflow identifier is invalid: ",
    "workflow step is duplicated: ",
    "workflow step has too many dependencies: ",
    "workflow step has an invalid dependency: ",
    "workflow graph contains a cycle",
    "workflow step must contain exactly one of arguments or pause: ",
    "workflow capability was not accepted: ",
    "the accepted workflow capability has no goal binding",
    "workflow does not represent the complete accepted capability set",
    "workflow capability is absent from the manifest: ",
    "deterministic routing cannot supply typed arguments for ",
    "workflow pause is not bound to genuine missing information or external configuration",
    "",
    "",
    "workflow serialization failed: ",
    "workflow graph exceeds the bounded contract",
};

}  // namespace

std::string WorkflowCompileError::message() const {
  if (const auto* schema_error = std::get_if<schema::SchemaValidationError>(&cause)) {
    return schema_error->message();
  }
  if (const auto* resolution_error = std::get_if<resolver::WorkflowResolutionError>(&cause)) {
    return resolution_error->message();
  }
  return std::string(kMessages[static_cast<std::size_t>(kind)]) + detail;
}

}  // namespace vask::workflow::compiler
