// The judge of the ambient mod guidance an agent binding gives a chat, handed to the agent writes
// by their caller: the mod catalog and the turn's budget sit above the store.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

// Judges the ambient guidance a chat would receive from `agent_bound_mod_ids` together with the
// mods its project binds (none outside a project): "mod_ambient_budget_exceeded" when it is over
// its budget. Agent and chat-binding writes run it inside their transaction, holding the write
// lock: it may read `store` on a connection of its own but must not write. An empty check judges
// nothing.
using AmbientModBudgetCheck = std::function<std::expected<void, NativeDataError>(
    const DataStore& store, std::span<const std::string> agent_bound_mod_ids,
    std::optional<std::string_view> project_id)>;

}  // namespace vask::data::store
