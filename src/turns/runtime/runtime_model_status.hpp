// The models a chat uses and the one that gave its latest answer, as the runtime-status capability
// reports them.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "data/chat_records.hpp"
#include "data/store/data_store.hpp"
#include "execution/runtime_status/runtime_status_capability.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/session_turn_context.hpp"

namespace vask::turns::runtime {

// Reports the chat's routing mode, its local and cloud models with their display names, and what
// the evidence of the newest assistant answer with a model id says about its route, network
// policy, providers, execution bindings and capability preflight. Evidence that does not read
// leaves its fields null or empty. Errors: the store's at stage "runtime_status" when the local
// models cannot be listed.
std::expected<execution::runtime_status::RuntimeModelStatus, ChatTurnError>
session_runtime_model_status(const data::store::DataStore& store,
                             data::ChatSessionRoutingMode routing_mode,
                             const SessionTurnContext& context,
                             std::span<const data::ChatMessageRecord> messages,
                             std::string_view turn_id);

}  // namespace vask::turns::runtime
