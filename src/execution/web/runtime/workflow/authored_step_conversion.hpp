// The steps of a user-authored workflow turned into step proposals for the workflow compiler:
// one chain (each step depends on the one before), retrieval steps resolved to their three-member
// arguments, artifact steps given the destination root folder the compiler looked up. Pure.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "workflow/contracts/proposal_records.hpp"

namespace vask::execution::web::runtime::workflow {

inline constexpr std::string_view kWorkflowAuthoringInvalid = "workflow_authoring_invalid";
inline constexpr std::string_view kWorkflowAuthoringInvalidMessage =
    "workflow authoring input is invalid";

struct AuthoredWorkflowStep {
  std::string capability_id;
  foundation::Json arguments;
};

// Step n (1-based) becomes "step_n" of goal "goal_n", depending on "step_<n-1>". A
// web.public.retrieve step needs object arguments with a string `query` (a `maxResults` that is
// not a non-negative integer counts as absent); an artifacts.create step needs object arguments
// and `destination_root`, set as its `destinationRoot` (non-UTF-8 bytes replaced). Other steps
// keep their arguments. Errors: kWorkflowAuthoringInvalid at the first step that fails.
foundation::Result<std::vector<vask::workflow::contracts::WorkflowStepProposal>>
convert_authored_workflow_steps(std::span<const AuthoredWorkflowStep> steps,
                                const std::optional<std::filesystem::path>& destination_root);

}  // namespace vask::execution::web::runtime::workflow
