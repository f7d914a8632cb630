// The in-app navigation capabilities ("app.chat.open", "app.settings.open", ...): each opens one
// page of the application's interface. Executing one only names its page; the interface shows
// the page the receipt's result names.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/effects/effect_descriptor.hpp"

namespace vask::execution::navigation {

// The operation of every navigation call.
inline constexpr std::string_view kNavigateOperation = "navigate_app";

// The page a navigation capability opens ("app.chat.open" gives "chat"), or nothing for any
// other capability id.
std::optional<std::string_view> target_for_capability(std::string_view capability_id);

// Why a navigation call could not be resolved.
struct NavigationError {
  // False: the capability id is not a navigation capability. True: its arguments could not be
  // bound.
  bool arguments_unbound = false;

  // "navigation capability is not registered" or "navigation arguments could not be bound".
  std::string message() const;

  friend bool operator==(const NavigationError&, const NavigationError&) = default;
};

template <class T>
using NavigationResult = std::expected<T, NavigationError>;

// The resolved arguments of a navigation capability: operation kNavigateOperation and the value
// {"target": <page>}.
NavigationResult<arguments::ResolvedExecutionArguments> navigation_arguments(
    std::string_view capability_id);

// The effect of a navigation capability: it reads and changes only the interface's local state
// ("local_ui_state", one object, nothing mutated), bound to the three given values and the
// digest of navigation_arguments(capability_id). The three values are not checked here.
NavigationResult<effects::EffectDescriptorV0> navigation_effect(std::string_view capability_id,
                                                                std::string origin_turn_id,
                                                                std::string proposed_action_id,
                                                                std::string idempotency_key);

// Registers the eight navigation capabilities, in a fixed order, each with executor id
// "<id>.native.v1" and verifier id "<id>.postcondition.v1". The executor returns
// {"target": <page>}; the verifier passes exactly when the result names the capability's page.
// Stops at the first refusal of the registry and returns it.
direct::DirectStatus register_navigation_capabilities(direct::DirectExecution& registry);

}  // namespace vask::execution::navigation
