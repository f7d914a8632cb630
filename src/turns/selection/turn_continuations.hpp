// Trusted material bound into what the tool loop's content model sees or proposes, and the
// refusal of selections that contradict the turn's trusted state: earlier conversation and web
// evidence in the tool contract, Gmail reads limited to threads a listing returned, the quick
// action's turn start, the prior-answer reference check and the trusted clipboard text.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/selection/model_turn_start.hpp"
#include "turns/selection/turn_capability_scope.hpp"
#include "turns/submit_request.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::selection {

inline constexpr std::size_t kLatestAssistantResponseBytes = 8192;

// Writes into the tool contract the recent conversation (the routing conversation of the history,
// without a last user message that is the prompt itself) and, for a turn that accepted
// "web.public.retrieve", the latest clean assistant answer (at most 8192 bytes) and the evidence
// of the newest successful retrieve receipt. Without recent conversation nothing is written.
void bind_referenced_tool_argument_context(
    foundation::Json& contract, std::span<const std::string> capability_ids,
    std::span<const routing::RoutingConversationMessage> recent_conversation,
    std::span<const data::ChatMessageRecord> history, std::string_view prompt);

// The thread ids (1 to 512 bytes) of the first 50 entries of "/result/messages".
GmailDiscoverySet gmail_result_thread_ids(const foundation::Json& list_result);

// Offers "google.gmail.read_thread" in the continuation contract, its "threadId" limited to the
// discovered threads, unless nothing was discovered, the manifest lacks it or the turn already
// accepted it. Errors: the tool contract builder's; the contract is then unchanged.
tool_proposals::ToolProposalStatus bind_gmail_detail_continuation(
    foundation::Json& continuation_contract, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const GmailDiscoverySet& discovered,
    const foundation::Clock& clock);

// The Office document turn start of a quick action: its one capability and the requested file
// name, every other field empty.
ModelTurnStart trusted_quick_action_turn_start(const QuickActionTurnBinding& quick_action,
                                               std::optional<std::string> requested_filename);

// The ordinal follow-up a selection binds: its presented-selection fact and display index, for
// the research evidence resolution.
struct PresentedSelectionReference {
  std::string fact_ref;
  std::uint8_t display_index = 0;

  friend bool operator==(const PresentedSelectionReference&,
                         const PresentedSelectionReference&) = default;
};

// Checks how the selection uses an earlier answer. Nothing to bind, or the presented-selection
// reference (its fact among the selection's trusted fact refs). Errors (stage
// "trusted_fact_resolution"): "turn_prior_answer_only_not_offline",
// "turn_prior_answer_reference_missing", "turn_prior_answer_reference_unexpected",
// "turn_presented_selection_reference_missing", "turn_prior_answer_reference_invalid".
std::expected<std::optional<PresentedSelectionReference>, ChatTurnError>
validate_prior_answer_reference(const NativeCapabilitySelection& selection,
                                std::string_view turn_id);

// Gives every set-clipboard proposal the trusted text as its only argument when the selection
// names the latest assistant answer as the source; otherwise nothing changes.
void bind_trusted_clipboard_reference(tool_proposals::CapabilityToolProposalEnvelope& envelope,
                                      std::string_view trusted_text, ClipboardTextSource source);

}  // namespace vask::turns::selection
