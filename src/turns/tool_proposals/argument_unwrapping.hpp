// What the pipeline does to the arguments a model wrote for one proposal: peeling wrapper layers,
// naming the members that count as a capability's arguments when written loose, and the
// per-capability rewrites run before schema validation.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

// Rewrites `proposal`'s arguments: the Word, workbook and mail-draft arguments through their
// argument models (ResolverUnavailable while a model is not supplied); for "files.read" a `path`
// becomes `exactPath`, and an `exactPath` the user did not type verbatim is replaced by the first
// of its trimmed, unquoted, JSON-decoded or unescaped-space forms that the user did type. On
// failure `proposal` is unchanged.
ToolProposalStatus normalize_model_authored_tool_arguments(
    CapabilityToolProposal& proposal, std::string_view user_request, std::string_view model_text,
    const DeliverableArgumentModels& models);

// Peels up to four wrapper layers (`arguments`, `parameters`, `input`, `payload`, or a
// one-element `proposals`). Errors: CapabilityNotAccepted for a wrapper whose `capabilityId` (or
// `capability`) is a string naming another capability ("apple.mail.compose" stands for
// "apple.mail.draft").
ToolProposalResult<foundation::Json> unwrap_single_model_tool_arguments(
    foundation::Json value, std::string_view capability_id);

// Whether `name` is one of `capability_id`'s fixed loose argument names (byte for byte).
bool recoverable_single_tool_argument_key(std::string_view capability_id, std::string_view name);

}  // namespace vask::turns::tool_proposals
