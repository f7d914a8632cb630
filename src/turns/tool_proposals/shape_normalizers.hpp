// Rewrites of recognisable near misses of the proposal envelope into the canonical envelope
// {proposals: [{capabilityId, arguments}], schemaVersion?, turnId?}, each only where it has one
// reading. A candidate that does not match a rewrite's shape passes unchanged; a rewrite fails
// only where the shape is recognised but contradicts the turn. Removals from objects move the last
// member into the removed one's place; additions are appended. `capability_ids` are the turn's
// accepted capabilities; most rewrites apply only when exactly one of them needs a proposal.
#pragma once

#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// [{capabilityId: s, proposals: [{arguments: A}]}] -> {proposals: [{capabilityId: s, arguments:
// A}]}. Errors: InvalidOutput, CapabilityNotAccepted.
ToolProposalStatus normalize_unambiguous_single_capability_array_shape(
    foundation::Json& candidate, const std::vector<std::string>& capability_ids);

// Any array X -> {proposals: X}.
void normalize_bare_proposal_array(foundation::Json& candidate);

// {c: {...}}, or a flat call with a capability member, a wrapper member and loose argument
// members -> one proposal of the single tool capability, keeping the model's schemaVersion and
// turnId. Errors: CapabilityNotAccepted, InvalidArguments.
ToolProposalStatus normalize_unambiguous_single_tool_shape(
    foundation::Json& candidate, const std::vector<std::string>& capability_ids);

// {capabilityId: s, proposals: [P]} -> s moved into P. Errors: CapabilityNotAccepted,
// InvalidOutput.
ToolProposalStatus normalize_unambiguous_envelope_capability_shape(
    foundation::Json& candidate, const std::vector<std::string>& capability_ids);

// {proposals: [{toolId: t, arguments: {...}}]} for "system.registered_tool.run" -> toolId moved
// into the arguments. Errors: InvalidOutput.
ToolProposalStatus normalize_unambiguous_registered_tool_shape(
    foundation::Json& candidate, const std::vector<std::string>& capability_ids);

// {proposals: [{type: "object", arguments: {...}}]} and the like -> type dropped, capabilityId
// added when missing. Never fails.
ToolProposalStatus normalize_unambiguous_single_accepted_capability_shape(
    foundation::Json& candidate, const std::vector<std::string>& capability_ids);

}  // namespace vask::turns::tool_proposals
