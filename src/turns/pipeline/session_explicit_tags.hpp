// The explicit tags a chat's composer may offer, against the capabilities usable now (connected
// services, air gap, an active agent) and the chat's mod tags; and the command that lists them.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "data/store/data_store.hpp"
#include "desktop/command_table.hpp"
#include "foundation/error.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/selection/session_tag_registry.hpp"

namespace vask::turns::pipeline {

// Scopes `manifest` to the session: Google capabilities out unless connected and online, memory
// capabilities unless the chat has an active agent (never without a session). Errors (no turn
// id): the store's at "tags" while looking up the active agent.
std::expected<void, ChatTurnError> scope_session_capabilities(
    const data::store::DataStore& store, routing::CapabilityManifest& manifest,
    bool google_connected, std::optional<std::string_view> session_id);

// The session's registry over `manifest` (a copy of the tools' manifest): Google capabilities
// scoped out unless connected and online, memory capabilities unless the chat has an active
// agent (never without a session). Errors (no turn id): the store's at "tags" while looking up
// the active agent; the registry's at "mod_tags".
std::expected<selection::ExplicitTagRegistryV1, ChatTurnError> session_explicit_tags(
    const data::store::DataStore& store, routing::CapabilityManifest manifest,
    bool google_connected, std::optional<std::string_view> session_id);

// The session's registry, the native tools' read lock held throughout. Errors (no turn id):
// "turn_runtime_unavailable" at "tools" when the lock is broken; the store's at "tags" while
// looking up the active agent; the registry's at "mod_tags".
std::expected<selection::ExplicitTagRegistryV1, ChatTurnError> list_session_explicit_tags(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    std::optional<std::string_view> session_id);

// Registers "list_explicit_tags" (optional string argument "sessionId"): the registry, or the
// turn error as the refusal. Reads the managed turn runtime ("runtime") and store ("store").
foundation::Status register_explicit_tag_commands(desktop::CommandTable& commands);

}  // namespace vask::turns::pipeline
