// The first stages of a chat turn: the cancellation check, the selected folder, the attachments,
// the replay of a committed turn, the session and its model binding, the history, the user message
// and the automatic chat title. What they gather is the turn context the later stages read.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/agent_records.hpp"
#include "data/chat_records.hpp"
#include "data/profile_records.hpp"
#include "data/store/data_store.hpp"
#include "routing/contracts.hpp"
#include "startup/setup_state.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/runtime/session_turn_context.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

struct TurnContext {
  std::chrono::steady_clock::time_point started;
  bool tagged = false;
  std::optional<std::string> folder;  // the canonical selected folder
  std::vector<attachments::contracts::PersistedAttachment> attachments;
  // The chat, its model binding replaced by the active agent's when the chat routes
  // automatically.
  data::ChatSessionRecord session;
  // The chat's active agent, read afresh at every turn, and the mods it may use.
  std::optional<data::AgentRecord> agent;
  data::AgentModAccess mod_access;
  data::ProfileSettings profile;
  runtime::SessionTurnContext models;
  std::vector<data::ChatMessageRecord> history;  // read before the user message was appended
  data::ChatMessageRecord user_message;
  // The saved memories a turn with an active agent sees as reference data; none without an agent.
  std::optional<routing::ContextSegment> ambient_memory;
};

// The context limit a turn asks for: the chat's own, else the active agent's, else none.
std::optional<std::uint32_t> requested_context_limit(const TurnContext& context);

// `default_tokens`, or the active agent's answer limit when it sets a smaller one.
std::uint32_t answer_output_budget(const TurnContext& context, std::uint32_t default_tokens);

// Either the context for the later stages, or the committed result of this request, replayed.
using AssembledTurn = std::variant<TurnContext, ChatTurnResult>;

// Runs the first stages in order and stops at the first failure. Writes nothing before the replay
// check; then the user message (reused when an interrupted attempt stored it) and the automatic
// title of a chat's first turn. Errors: "turn_cancelled"; "turn_folder_selection_unavailable",
// "turn_folder_selection_invalid", "turn_session_archived", "turn_project_unavailable" at
// "preflight"; "turn_id_conflict", "turn_evidence_invalid" and the replay codes at "persistence";
// "turn_automatic_title_postcondition_failed"; the session context's; the store's at the stage
// that asked it.
std::expected<AssembledTurn, ChatTurnError> assemble_turn_context(
    const data::store::DataStore& store, const startup::RuntimeSetupState& setup,
    const SubmitChatTurnRequest& request, const ActiveTurnControl& control);

}  // namespace vask::turns::pipeline
