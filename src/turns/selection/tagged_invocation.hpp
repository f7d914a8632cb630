// Whether the resolved tool call of an explicit-tag turn may run, may be repaired by asking the
// model again with a structural diagnosis, or ends the turn.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::selection {

// One JSON path and one diagnostic code: what a repair tells the model about its mistake.
struct TaggedRepairDiagnostics {
  std::vector<std::string> paths;
  std::vector<std::string> codes;

  friend bool operator==(const TaggedRepairDiagnostics&, const TaggedRepairDiagnostics&) = default;
};

// The diagnosis of a repairable error, or nothing when the error is fatal. Repairable: transport
// syntax, invalid output and argument mismatches; research plans failing at "plan_object",
// "plan_decode", "plan_wrapper" or "argument_wrapper"; any research query coverage shortfall. The
// path is the mismatch's location (or the deliverable's field path), else "$".
std::optional<TaggedRepairDiagnostics> tagged_repair_diagnostics(
    const tool_proposals::ToolProposalError& error);

// The outcome of resolving the model's proposal for a tagged capability, with what the
// orchestrator carries along for a repair.
template <class Invocation, class Carried>
struct TaggedInvocationAttempt {
  std::expected<Invocation, tool_proposals::ToolProposalError> outcome;
  Carried carried;
};

template <class Invocation>
struct ValidTaggedInvocation {
  Invocation invocation;
};

template <class Carried>
struct RepairableTaggedInvocation {
  tool_proposals::ToolProposalError error;
  TaggedRepairDiagnostics diagnostics;
  Carried carried;
};

struct FatalTaggedInvocation {
  tool_proposals::ToolProposalError error;
};

template <class Invocation, class Carried>
using TaggedInvocationVerdict = std::variant<ValidTaggedInvocation<Invocation>,
                                             RepairableTaggedInvocation<Carried>,
                                             FatalTaggedInvocation>;

// Valid keeps the invocation and drops the carried data; repairable keeps both the error with its
// diagnosis and the carried data; fatal keeps the error alone. Pure.
template <class Invocation, class Carried>
TaggedInvocationVerdict<Invocation, Carried> validate_tagged_invocation(
    TaggedInvocationAttempt<Invocation, Carried> attempt) {
  if (attempt.outcome) return ValidTaggedInvocation<Invocation>{std::move(*attempt.outcome)};
  tool_proposals::ToolProposalError error = std::move(attempt.outcome.error());
  if (auto diagnostics = tagged_repair_diagnostics(error)) {
    return RepairableTaggedInvocation<Carried>{std::move(error), std::move(*diagnostics),
                                               std::move(attempt.carried)};
  }
  return FatalTaggedInvocation{std::move(error)};
}

}  // namespace vask::turns::selection
