#include "turns/pipeline/tagged_invocation_validation.hpp"

#include <utility>

#include "turns/answers/structure_repairs.hpp"

namespace vask::turns::pipeline {
namespace {

using tool_proposals::ToolProposalError;
using tool_proposals::ToolProposalErrorKind;

bool repairable(const ToolProposalError& error) {
  switch (error.kind) {
    case ToolProposalErrorKind::InvalidTransportSyntax:
    case ToolProposalErrorKind::InvalidOutput:
    case ToolProposalErrorKind::InvalidArguments:
    case ToolProposalErrorKind::InvalidArgumentsAt:
      return true;
    case ToolProposalErrorKind::InvalidResearchPlan:
      if (error.detail == "plan_object" || error.detail == "plan_decode" ||
          error.detail == "plan_wrapper" || error.detail == "argument_wrapper") {
        return true;
      }
      break;
    default:
      break;
  }
  return answers::is_research_query_coverage_shortfall(error);
}

std::string first_failing_path(const ToolProposalError& error) {
  if (error.kind == ToolProposalErrorKind::InvalidArgumentsAt) return error.field_path;
  if (error.resolution && error.resolution->field_path) return *error.resolution->field_path;
  return "$";
}

}  // namespace

TaggedInvocationVerdict validate_tagged_invocation(
    tool_proposals::ToolProposalParseAttemptV2 attempt) {
  if (attempt.outcome) return ValidInvocation{std::move(*attempt.outcome)};
  ToolProposalError error = std::move(attempt.outcome.error());
  if (!repairable(error)) return FatalInvocation{std::move(error)};
  std::string path = first_failing_path(error);
  std::string code(error.diagnostic_code());
  return RepairableInvocation{std::move(error), std::move(path), std::move(code)};
}

}  // namespace vask::turns::pipeline
