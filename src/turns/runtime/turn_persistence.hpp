// What binds a turn id to one request for good: the replay of a committed turn, the accepted
// routing stored before the first capability runs, and the commit of the completed result.
// Callers hold the turn lock.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "data/store/data_store.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/routed_turn.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::runtime {

// The committed result of the request's turn id, replayed, or nullopt when the turn has not
// completed. Errors, at stage "persistence": turn_id_conflict (other content or binding),
// turn_persistence_corrupt, turn_evidence_missing, turn_evidence_invalid,
// turn_plan_evidence_invalid, turn_trusted_fact_evidence_invalid, turn_delivery_receipt_invalid,
// turn_structural_reduction_evidence_invalid.
std::expected<std::optional<ChatTurnResult>, ChatTurnError> replayed_turn(
    std::span<const data::ChatMessageRecord> messages, const SubmitChatTurnRequest& request);

// The accepted routing as stored: the routed turn and, when the pipeline stored one with it, the
// JSON of the turn start the route was bound to (the content model's work plan), which a turn
// sent again reuses instead of asking the model a second time.
struct AcceptedRouting {
  routing::RoutedTurn routed;
  std::optional<foundation::Json> turn_start;
};

// The routing accepted for the turn id, when it belongs to this session and request. Errors, at
// stage "routing_replay": the store's, turn_id_conflict, turn_routing_evidence_invalid.
std::expected<std::optional<AcceptedRouting>, ChatTurnError> load_accepted_routing(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    std::string_view turn_id);

// load_accepted_routing's routed turn.
std::expected<std::optional<routing::RoutedTurn>, ChatTurnError> load_persisted_routing(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    std::string_view turn_id);

// Stores the routed turn, bound to the model's plan, as the accepted routing, with `turn_start`
// when given; when routing was accepted before, checks it against the present snapshot and
// manifest and gives it instead (the stored turn start stays as it is).
// Errors: the router's code at "routing"; turn_routing_evidence_invalid or the store's at
// "routing_persistence"; turn_snapshot_invalid, turn_routing_evidence_invalid,
// turn_capability_manifest_invalid, turn_context_changed at "routing_replay".
std::expected<routing::RoutedTurn, ChatTurnError> bind_and_persist_model_plan_route(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    const routing::TurnSnapshot& snapshot, routing::CapabilityManifest manifest,
    routing::RoutedTurn routed, std::string_view turn_id,
    const std::optional<foundation::Json>& turn_start = std::nullopt);

// Stores the result with its trusted fact set, then binds the turn's attachments. Errors:
// turn_receipt_serialization_failed or the store's at "persistence"; the store's at
// "attachment_persistence" (the result is then stored).
std::expected<ChatTurnResult, ChatTurnError> commit_turn_result(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    ChatTurnResult result);

// The title of a new chat from its first user message: up to four meaningful words, padded to
// three with "VASK" and "Conversation", at most 80 characters.
std::string automatic_chat_title(std::string_view text);

// Whether a capability id of the list is a computer-use action that changes something.
bool has_computer_mutation(std::span<const std::string> capability_ids);

}  // namespace vask::turns::runtime
