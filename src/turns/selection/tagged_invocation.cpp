#include "turns/selection/tagged_invocation.hpp"

#include <array>
#include <string_view>

#include "turns/answers/structure_repairs.hpp"

namespace vask::turns::selection {
namespace {

using tool_proposals::ToolProposalErrorKind;

constexpr std::array<std::string_view, 4> kRepairableResearchPlanLocations = {
    "plan_object", "plan_decode", "plan_wrapper", "argument_wrapper"};

bool is_repairable(const tool_proposals::ToolProposalError& error) {
  switch (error.kind) {
    case ToolProposalErrorKind::InvalidTransportSyntax:
    case ToolProposalErrorKind::InvalidOutput:
    case ToolProposalErrorKind::InvalidArguments:
    case ToolProposalErrorKind::InvalidArgumentsAt:
      return true;
    case ToolProposalErrorKind::InvalidResearchPlan:
      for (const std::string_view location : kRepairableResearchPlanLocations) {
        if (error.detail == location) return true;
      }
      break;
    default:
      break;
  }
  return answers::is_research_query_coverage_shortfall(error);
}

std::string diagnostic_path(const tool_proposals::ToolProposalError& error) {
  if (error.kind == ToolProposalErrorKind::InvalidArgumentsAt) return error.field_path;
  if (error.kind == ToolProposalErrorKind::DeliverableResolutionFailed && error.resolution &&
      error.resolution->field_path) {
    return *error.resolution->field_path;
  }
  return "$";
}

}  // namespace

std::optional<TaggedRepairDiagnostics> tagged_repair_diagnostics(
    const tool_proposals::ToolProposalError& error) {
  if (!is_repairable(error)) return std::nullopt;
  return TaggedRepairDiagnostics{{diagnostic_path(error)},
                                 {std::string(error.diagnostic_code())}};
}

}  // namespace vask::turns::selection
