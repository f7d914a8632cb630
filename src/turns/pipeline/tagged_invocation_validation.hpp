// Whether a parsed tool-proposal reply may run, may get the turn's one structural repair, or is
// final: shape and argument failures and a few research-plan failures can be repaired, anything
// else (an unaccepted capability, a failed resolution) cannot.
#pragma once

#include <string>
#include <variant>

#include "turns/tool_proposals/tool_proposal_parse_attempt.hpp"

namespace vask::turns::pipeline {

struct ValidInvocation {
  tool_proposals::CapabilityToolProposalEnvelope envelope;
};
struct RepairableInvocation {
  tool_proposals::ToolProposalError error;
  std::string field_path;       // the first failing path, "$" when the error names none
  std::string diagnostic_code;  // the error's diagnostic code
};
struct FatalInvocation {
  tool_proposals::ToolProposalError error;
};
using TaggedInvocationVerdict = std::variant<ValidInvocation, RepairableInvocation, FatalInvocation>;

TaggedInvocationVerdict validate_tagged_invocation(tool_proposals::ToolProposalParseAttemptV2 attempt);

}  // namespace vask::turns::pipeline
