// The interface's agent commands: list, create, update, archive and delete agents, read and set
// a chat's agent, start a chat with an agent, and store the avatar tones the interface chose. Each
// runs one agent-store operation on the blocking pool and answers its value, or the store's
// NativeDataError object; a job the pool cannot complete answers "agent_worker_failed".
#pragma once

#include <array>
#include <string_view>

#include "data/store/agent_store/ambient_mod_budget.hpp"
#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::agents::commands {

inline constexpr std::array<std::string_view, 9> kAgentCommandNames = {
    "list_agents",    "create_agent",     "update_agent",
    "archive_agent",  "delete_agent",     "get_chat_agent_binding",
    "set_chat_agent", "start_agent_chat", "migrate_agent_avatar_tones"};

// Adds the commands; the writes that bind mods judge them with `ambient_budget`. Errors: the
// table's refusal of a name already taken.
foundation::Status register_agent_commands(desktop::CommandTable& commands,
                                           data::store::AmbientModBudgetCheck ambient_budget);

}  // namespace vask::agents::commands
