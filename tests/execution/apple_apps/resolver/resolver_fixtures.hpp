// A fixed effect context and a resolve call over JSON text, shared by the resolver's tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "execution/apple_apps/resolver/resolve_apple_app_arguments.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple_apps::resolver::fixtures {

inline contracts::AppleAppsEffectContext fixed_context(
    std::optional<std::string> qualification_root = std::nullopt) {
  return {"turn-1", "action-1", "turn-1/action-1", std::move(qualification_root)};
}

inline contracts::AppleAppsResult<ResolvedAppleAppCall> resolve_text(
    std::string_view capability_id, std::string_view arguments,
    std::optional<std::string> qualification_root = std::nullopt) {
  return resolve_apple_app_arguments(fixed_context(std::move(qualification_root)), capability_id,
                                     foundation::read_json(arguments).value());
}

// The sentence of a refusal, or "resolved".
inline std::string outcome(const contracts::AppleAppsResult<ResolvedAppleAppCall>& result) {
  return result ? "resolved" : result.error().message();
}

}  // namespace vask::execution::apple_apps::resolver::fixtures
