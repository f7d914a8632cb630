// Rebuilding the one workbook or mail-draft proposal of a turn whose content-model answer failed
// the strict proposal parse: the answer is read as the arguments themselves, tolerantly and
// within bounds, and the proposal is validated against the capability's argument schema.
#pragma once

#include <string_view>

#include "foundation/clock.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_parse_attempt.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

// The envelope of one financial workbook proposal: the proposal the strict parse finds when it
// finds exactly one, else the workbook the answer holds (bounded_xlsx_json_value, or the trimmed
// answer as a JSON text), normalised and validated against the direct-turn schema.
// Errors: invalid_output unless the turn accepts exactly the workbook, or for a non-object
// result; capability_unavailable without its descriptor; the normaliser's, schema builder's and
// validator's errors.
ToolProposalResult<CapabilityToolProposalEnvelope> recover_single_xlsx_proposal_from_model_output(
    std::string_view model_output, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const foundation::Clock& clock,
    const DeliverableArgumentModels& models);

// The attempt of one executive Word proposal: the strict parse's single proposal when it finds
// exactly one, else the JSON the answer holds, else (prose that reads like a document) the whole
// answer as Markdown; normalised, rebuilt under "deliverables.export_executive_docx" whatever id
// the model wrote, and checked against that capability's model schema.
// Errors: invalid_output unless the turn accepts exactly the Word export, or when the answer holds
// neither JSON nor document prose; capability_unavailable without its descriptor; the
// normaliser's, schema builder's and validator's errors.
ToolProposalParseAttemptV2 recover_single_docx_proposal_attempt_from_model_output(
    std::string_view model_output, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const foundation::Clock& clock,
    const DeliverableArgumentModels& models);

// The envelope of one mail-draft proposal: the strict parse's single proposal, else the draft of
// the JSON the answer holds, else (only for an answer that is not JSON) a plain-text e-mail read
// by its "Subject:" and "To:" lines. A recipient comes only from the arguments, a "To:" line, or
// a greeting name that the user's request holds as a whole word; otherwise `to` is empty.
// Errors: invalid_output unless the turn accepts exactly the mail draft, or when no draft can be
// rebuilt (no subject, a subject over 998 bytes or a body over 20,000 bytes, a "To:" value with no
// letter); capability_unavailable without its descriptor; the normaliser's and validator's errors.
ToolProposalResult<CapabilityToolProposalEnvelope>
recover_single_mail_draft_proposal_from_model_output(std::string_view model_output,
                                                     const routing::TurnExecutionContext& context,
                                                     const routing::CapabilityManifest& manifest,
                                                     const foundation::Clock& clock,
                                                     const DeliverableArgumentModels& models);

}  // namespace vask::turns::tool_proposals
