#include "turns/selection/turn_continuations.hpp"

#include <algorithm>
#include <utility>

#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/protocol_markup.hpp"
#include "turns/text_bounds.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using foundation::trim_white_space;

constexpr std::string_view kPublicRetrieve = "web.public.retrieve";
constexpr std::string_view kGmailReadThread = "google.gmail.read_thread";
constexpr std::string_view kSetClipboard = "apple.system.set_clipboard";
constexpr std::string_view kStage = "trusted_fact_resolution";
constexpr std::size_t kGmailListEntries = 50;
constexpr std::size_t kThreadIdMaxBytes = 512;

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The evidence a successful retrieve receipt of `message` carries, or nothing.
std::optional<Json> retrieve_evidence(const data::ChatMessageRecord& message) {
  const Json* evidence = member(message.metadata, "turnEvidence");
  const Json* receipts = evidence == nullptr ? nullptr : member(*evidence, "nativeReceipts");
  if (receipts == nullptr || !receipts->is_array()) return std::nullopt;
  for (const Json& receipt : *receipts) {
    const Json* capability = member(receipt, "capabilityId");
    const Json* status = member(receipt, "status");
    if (capability == nullptr || *capability != kPublicRetrieve || status == nullptr ||
        *status != "success") {
      continue;
    }
    const Json* result = member(receipt, "nativeResult");
    if (result == nullptr) return std::nullopt;
    const auto copied = [&](std::initializer_list<std::string_view> keys) -> std::optional<Json> {
      Json copy = Json::object();
      for (const std::string_view key : keys) {
        const Json* value = member(*result, key);
        if (value == nullptr) return std::nullopt;
        copy[key] = *value;
      }
      return copy;
    };
    if (auto simple = copied({"query", "results"})) return simple;
    return copied({"planId", "executedQueries", "coverage", "citations"});
  }
  return std::nullopt;
}

ChatTurnError reference_error(std::string_view code, std::string_view turn_id,
                              std::string_view message) {
  return ChatTurnError::make(code, kStage, turn_id, message);
}

}  // namespace

void bind_referenced_tool_argument_context(
    Json& contract, std::span<const std::string> capability_ids,
    std::span<const routing::RoutingConversationMessage> recent_conversation,
    std::span<const data::ChatMessageRecord> history, std::string_view prompt) {
  auto recent = recent_conversation;
  if (!recent.empty() && recent.back().role == routing::RoutingConversationRole::user &&
      trim_white_space(recent.back().content) == trim_white_space(prompt)) {
    recent = recent.first(recent.size() - 1);
  }
  if (recent.empty()) return;
  Json conversation = Json::array();
  for (const auto& message : recent) conversation.push_back(foundation::write_json_value(message));
  contract["recentConversation"] = std::move(conversation);
  if (std::ranges::find(capability_ids, kPublicRetrieve) == capability_ids.end()) return;

  for (auto message = history.rbegin(); message != history.rend(); ++message) {
    if (message->role != data::MessageRole::assistant ||
        trim_white_space(message->content).empty() ||
        answers::has_model_protocol_markup(message->content)) {
      continue;
    }
    contract["latestAssistantResponse"] =
        bounded_head(message->content, kLatestAssistantResponseBytes);
    break;
  }
  for (auto message = history.rbegin(); message != history.rend(); ++message) {
    if (message->role != data::MessageRole::assistant) continue;
    if (auto evidence = retrieve_evidence(*message)) {
      contract["priorWebSearchEvidence"] = std::move(*evidence);
      break;
    }
  }
}

GmailDiscoverySet gmail_result_thread_ids(const Json& list_result) {
  GmailDiscoverySet threads;
  const Json* result = member(list_result, "result");
  const Json* messages = result == nullptr ? nullptr : member(*result, "messages");
  if (messages == nullptr || !messages->is_array()) return threads;
  const std::size_t looked_at = std::min(messages->size(), kGmailListEntries);
  for (std::size_t i = 0; i < looked_at; ++i) {
    const Json* thread = member((*messages)[i], "threadId");
    if (thread == nullptr || !thread->is_string()) continue;
    const auto& id = thread->get_ref<const std::string&>();
    if (!id.empty() && id.size() <= kThreadIdMaxBytes) threads.insert(id);
  }
  return threads;
}

tool_proposals::ToolProposalStatus bind_gmail_detail_continuation(
    Json& continuation_contract, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const GmailDiscoverySet& discovered,
    const foundation::Clock& clock) {
  if (discovered.empty() || manifest.get(kGmailReadThread) == nullptr ||
      std::ranges::find(context.capability_ids, kGmailReadThread) != context.capability_ids.end()) {
    return {};
  }
  routing::TurnExecutionContext detail = context;
  detail.capability_ids = {std::string(kGmailReadThread)};
  auto built = tool_proposals::tool_proposal_contract(detail, manifest, clock);
  if (!built) return std::unexpected(std::move(built.error()));
  Json tool = (*built)["tools"][0];
  tool["argumentsSchema"]["properties"]["threadId"]["enum"] =
      Json(std::vector<std::string>(discovered.begin(), discovered.end()));
  Json alternative = (*built)["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0];
  alternative["properties"]["arguments"] = tool["argumentsSchema"];
  continuation_contract["tools"].push_back(std::move(tool));
  continuation_contract["outputSchema"]["properties"]["proposals"]["items"]["oneOf"].push_back(
      std::move(alternative));
  return {};
}

ModelTurnStart trusted_quick_action_turn_start(const QuickActionTurnBinding& quick_action,
                                               std::optional<std::string> requested_filename) {
  ModelTurnStart start;
  start.selection.native_capability_ids = {quick_action.capability_id};
  start.selection.requested_filename = std::move(requested_filename);
  start.selection.output_kind = SelectionOutputKind::office_document;
  start.selection.evidence_authority = EvidenceAuthorityKind::current_request;
  return start;
}

std::expected<std::optional<PresentedSelectionReference>, ChatTurnError>
validate_prior_answer_reference(const NativeCapabilitySelection& selection,
                                std::string_view turn_id) {
  using Kind = PriorAnswerReference::Kind;
  const bool uses_prior_answer = selection.context_use != ContextUse::none;
  if (selection.context_use == ContextUse::prior_answer_only &&
      (selection.requires_public_retrieval ||
       selection.public_retrieval_mode != PublicRetrievalMode::none)) {
    return std::unexpected(
        reference_error("turn_prior_answer_only_not_offline", turn_id,
                        "a prior-answer-only selection attempted to retain public retrieval"));
  }
  const auto& reference = selection.prior_answer_reference;
  switch (reference.kind) {
    case Kind::none:
      if (!uses_prior_answer) return std::nullopt;
      return std::unexpected(
          reference_error("turn_prior_answer_reference_missing", turn_id,
                          "a prior-answer context has no typed prior-answer reference"));
    case Kind::general:
      if (uses_prior_answer) return std::nullopt;
      return std::unexpected(reference_error("turn_prior_answer_reference_unexpected", turn_id,
                                             "a standalone turn carried a prior-answer reference"));
    case Kind::presented_selection_option: {
      const auto& refs = selection.trusted_fact_refs;
      if (!uses_prior_answer || std::ranges::find(refs, reference.fact_ref) == refs.end()) {
        return std::unexpected(
            reference_error("turn_presented_selection_reference_missing", turn_id,
                            "the ordinal follow-up did not bind its PresentedSelection fact"));
      }
      return PresentedSelectionReference{reference.fact_ref, reference.display_index};
    }
    case Kind::invalid: break;
  }
  return std::unexpected(reference_error("turn_prior_answer_reference_invalid", turn_id,
                                         "the typed prior-answer reference is malformed"));
}

void bind_trusted_clipboard_reference(tool_proposals::CapabilityToolProposalEnvelope& envelope,
                                      std::string_view trusted_text, ClipboardTextSource source) {
  // A text equal to the request is the user's own words to copy, so only the named source
  // replaces what the model wrote.
  if (source != ClipboardTextSource::latest_assistant_response) return;
  for (auto& proposal : envelope.proposals) {
    if (proposal.capability_id == kSetClipboard) {
      proposal.arguments = Json{{"text", std::string(trusted_text)}};
    }
  }
}

}  // namespace vask::turns::selection
