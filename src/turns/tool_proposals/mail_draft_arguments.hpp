// The mail-draft step: the contract the content model answers under when the turn's only
// accepted capability is a mail draft, and the tolerant reading of the draft arguments it returns
// (recipients, subject, body) in the shapes models produce.
#pragma once

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::string_view kMailDraftContentContractId = "vask.apple_mail_draft_content.v1";
inline constexpr std::size_t kMaxMailSubjectBytes = 998;

// The contract object "vask.apple_mail_draft_content.v1": the request, trusted facts, the draft's
// argument schema with "to" required, an example and six instructions.
// Errors: capability_not_accepted unless the accepted capabilities are exactly the mail draft;
// capability_unavailable when the manifest lacks it; the schema builder's error;
// invalid_arguments for a schema without a `required` array.
ToolProposalResult<foundation::Json> mail_draft_content_contract(
    const routing::TurnExecutionContext& context, const routing::CapabilityManifest& manifest);

// The recipients of one value, as an array of texts: a text split at ";", the first 100 elements
// of an array (texts, or objects with "email", "address", "value", "name" or "displayName"), an
// object with one of those keys or mapping addresses to true. An empty array, null or a blank
// text is a draft without such recipients: an empty array.
// Errors: invalid_arguments for any other value, or one that names nobody.
ToolProposalResult<foundation::Json> normalize_mail_recipients(const foundation::Json& value);

// The canonical draft {to, cc, bcc, subject, body} (each only when written under one of its
// names), then the other members in the order written. A contract echo with a filled
// `exampleOutput` and a lone "draft", "email", "mail", "message" or "compose" wrapper are taken
// apart first. Normalising a result again gives it back unchanged.
// Errors: capability_not_accepted for a wrapper naming another capability; invalid_arguments for
// arguments that are not an object, unusable recipients, and a subject over 998 bytes or holding
// a line break.
ToolProposalResult<foundation::Json> normalize_mail_draft_model_arguments(
    foundation::Json arguments);

}  // namespace vask::turns::tool_proposals
