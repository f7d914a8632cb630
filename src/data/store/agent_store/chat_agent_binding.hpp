// Which agent answers a chat: binding a chat to an agent, starting a chat already bound to one
// (both journaled, "chat_agent_binding.set" and "agent.chat.start"), and the reads the turn
// pipeline and the mod gating ask at every turn. A chat whose agent is archived, or that has no
// binding, has no active agent and may use every enabled mod. Nothing is cached.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "data/agent_records.hpp"
#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/agent_store/ambient_mod_budget.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

// Binds the chat to the agent (the general assistant when none is named). Errors: the operation
// id's; "data_invalid_field" for "chat_agent_binding"; "data_not_found" for "chat_session", then
// "agent"; "agent_archived"; "mod_ambient_budget_exceeded" on "boundModIds" when `ambient_budget`
// refuses the agent's mods with the chat project's; the journal's.
std::expected<MutationResult<ChatAgentBinding>, NativeDataError> set_chat_agent(
    const DataStore& store, SetChatAgentRequest request,
    const AmbientModBudgetCheck& ambient_budget);

// Creates an untitled chat (no project, the agent's provider and model) bound to the agent; the
// chat id derives from the operation id, so a repeat makes no second chat. Errors: the operation
// id's, "data_invalid_field" for "agent", "data_not_found", "agent_archived", the journal's.
std::expected<MutationResult<AgentChatLaunch>, NativeDataError> start_agent_chat(
    const DataStore& store, StartAgentChatRequest request);

// The chat's binding to an active agent, or agent null with the chat's own updated time.
// "data_not_found" for "chat_session".
std::expected<ChatAgentBinding, NativeDataError> get_chat_agent_binding(
    const DataStore& store, std::string_view session_id);

// The chat's active agent; none for a chat without one or an id that names no chat. A malformed
// id is "data_invalid_field" for "chat_agent_binding", field "sessionId".
std::expected<std::optional<AgentRecord>, NativeDataError> active_agent_for_session(
    const DataStore& store, std::string_view session_id);

// The active agent's mod access; every enabled mod without one.
std::expected<AgentModAccess, NativeDataError> agent_mod_access_for_session(
    const DataStore& store, std::string_view session_id);

// Whether the chat may use `mod_id`: always with all enabled mods, else when it is bound.
std::expected<bool, NativeDataError> agent_allows_mod_for_session(const DataStore& store,
                                                                  std::string_view session_id,
                                                                  std::string_view mod_id);

// Stores the tones the interface chose for agents that have none yet; returns how many changed.
// More than 1000 entries or a tone above 5: "agent_avatar_tone_invalid" before anything is
// locked. A malformed or unknown agent id fails the whole migration. Not journaled.
std::expected<std::uint64_t, NativeDataError> migrate_agent_avatar_tones(
    const DataStore& store, const std::map<std::string, std::uint8_t>& tones);

}  // namespace vask::data::store
