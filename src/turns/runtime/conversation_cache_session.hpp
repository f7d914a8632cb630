// The prompt-cache scope of a conversation on the on-device model: it changes whenever the
// profile settings change, so a cached prompt never outlives the preferences it was built from.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "data/store/data_store.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::runtime {

// "<session id>:" and SHA-256 of the compact JSON [profile settings, active agent]; this build
// has no agents, so the second element is null. Errors: the store's at stage "load".
std::expected<std::string, ChatTurnError> conversation_cache_session(
    const data::store::DataStore& store, std::string_view session_id);

}  // namespace vask::turns::runtime
