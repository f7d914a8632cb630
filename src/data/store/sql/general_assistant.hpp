// The built-in general assistant: the agent every chat falls back to. Each opening of the store
// makes sure it exists and is active, binds every chat without an agent to it, and keeps cloud
// agents from using mods.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

inline constexpr std::string_view kGeneralAssistantId = "agent_general_assistant";

// In one transaction on the opening's `connection`: creates the assistant and its profile when
// missing (an existing row only loses its archive time; edited texts stay), binds every chat that
// has no binding to it, turns off "use all enabled mods" for every agent with a cloud provider
// and removes their mod bindings. `now_ms` stamps what is created. Running it twice changes
// nothing the second time.
// Requires: the schema is in place; no transaction is open on `connection`.
// Fails with "data_storage_failed" and the database's text; nothing of it remains then.
std::expected<void, NativeDataError> ensure_general_assistant(Connection& connection,
                                                              std::int64_t now_ms);

}  // namespace vask::data::store
