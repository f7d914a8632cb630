// Routing a chat turn through the runtime's micro-router: the router is made on first use without
// starting its classifier worker (the router starts or replaces it when the classifier must run),
// one dispatch record is written per routed turn, and router failures become turn errors.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/routed_turn.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

// Routes the snapshot, holding the router mutex for the whole routing. Errors:
// "turn_runtime_unavailable" at stage "router" (the mutex is broken); at stage "routing":
// "router_model_manifest_invalid" when the router model manifest cannot be digested, the worker's
// start-up code, or the router's own code.
std::expected<routing::RoutedTurn, ChatTurnError> route(TurnRuntime& runtime,
                                                        const routing::TurnSnapshot& snapshot,
                                                        routing::CapabilityManifest manifest,
                                                        std::optional<std::string_view> turn_id);

}  // namespace vask::turns::runtime
