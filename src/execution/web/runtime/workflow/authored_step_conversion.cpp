#include "execution/web/runtime/workflow/authored_step_conversion.hpp"

#include <utility>

#include "execution/web/runtime/retrieval_capability.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::runtime::workflow {

namespace {

using foundation::Json;

std::unexpected<foundation::Error> authoring_invalid() {
  return foundation::fail(std::string(kWorkflowAuthoringInvalid),
                          std::string(kWorkflowAuthoringInvalidMessage));
}

}  // namespace

foundation::Result<std::vector<vask::workflow::contracts::WorkflowStepProposal>>
convert_authored_workflow_steps(std::span<const AuthoredWorkflowStep> steps,
                                const std::optional<std::filesystem::path>& destination_root) {
  std::vector<vask::workflow::contracts::WorkflowStepProposal> proposals;
  proposals.reserve(steps.size());
  for (std::size_t n = 1; n <= steps.size(); ++n) {
    const AuthoredWorkflowStep& step = steps[n - 1];
    Json arguments = step.arguments;
    if (step.capability_id == kPublicRetrievalCapabilityId) {
      if (!arguments.is_object() || !arguments.contains("query") ||
          !arguments["query"].is_string()) {
        return authoring_invalid();
      }
      auto resolved =
          public_retrieval_arguments(arguments["query"].get_ref<const std::string&>(),
                                     non_negative_integer_member(arguments, "maxResults"));
      if (!resolved) return authoring_invalid();
      arguments = std::move(resolved->value);
    } else if (step.capability_id == "artifacts.create") {
      if (!arguments.is_object() || !destination_root) return authoring_invalid();
      arguments["destinationRoot"] = foundation::to_utf8_lossy(destination_root->native());
    }
    vask::workflow::contracts::WorkflowStepProposal proposal;
    proposal.step_id = "step_" + std::to_string(n);
    proposal.goal_id = "goal_" + std::to_string(n);
    proposal.capability_id = step.capability_id;
    if (n > 1) proposal.depends_on = {"step_" + std::to_string(n - 1)};
    proposal.arguments = std::move(arguments);
    proposals.push_back(std::move(proposal));
  }
  return proposals;
}

}  // namespace vask::execution::web::runtime::workflow
