// The checks every agent write passes its input through before the write lock: the personality's
// texts and traits, the bound mod list, the token limits against the model's (or this machine's)
// ceilings, and the rule that cloud agents use no local mods. None touches the database.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "data/agent_records.hpp"
#include "data/chat_records.hpp"
#include "data/native_data_error.hpp"

namespace vask::data::store {

// Texts trimmed and bounded (identity, values and boundaries 8000 characters, communication style
// 4000; "data_invalid_field" naming the field); more than eight traits, repeats counted, is
// "data_field_invalid" on "traits"; repeats are then dropped keeping first-seen order.
std::expected<AgentPersonality, NativeDataError> normalize_personality(
    AgentPersonality personality);

// Empty when `use_all_enabled_mods`; otherwise at most 64 ids, each a valid mod id
// ("mod_invalid_identifier" for "mod", field "modId"), sorted by bytes without repeats.
std::expected<std::vector<std::string>, NativeDataError> normalize_bound_mod_ids(
    bool use_all_enabled_mods, std::vector<std::string> bound_mod_ids);

// The policy unchanged when its limits fit: context 4096 to the ceiling, output 256 to the
// ceiling, and for a local or automatic agent output below context. A cloud agent's ceilings
// come from its built-in provider's model (the provider's default model without one; context
// capped at 1000000, output at 8192), every other agent's from this machine, measured now.
std::expected<AgentModelPolicy, NativeDataError> normalize_agent_model_policy(
    ChatSessionRoutingMode routing_mode, const std::optional<std::string>& provider_id,
    const std::optional<std::string>& model_id, AgentModelPolicy policy);

// A cloud agent may use no mods: "data_invalid_field" on "modPolicy" when it asks for all
// enabled mods or binds any.
std::expected<void, NativeDataError> validate_agent_mod_route_policy(
    ChatSessionRoutingMode routing_mode, bool use_all_enabled_mods, std::size_t bound_mod_count);

}  // namespace vask::data::store
