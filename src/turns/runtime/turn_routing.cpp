#include "turns/runtime/turn_routing.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "launch/activity_logger.hpp"

namespace vask::turns::runtime {

std::expected<routing::RoutedTurn, ChatTurnError> route(TurnRuntime& runtime,
                                                        const routing::TurnSnapshot& snapshot,
                                                        routing::CapabilityManifest manifest,
                                                        std::optional<std::string_view> turn_id) {
  auto slot = runtime.router().lock();
  if (!slot) {
    return std::unexpected(ChatTurnError::make("turn_runtime_unavailable", "router", turn_id,
                                               "router runtime lock is unavailable"));
  }
  if (!**slot) {
    auto digest = runtime.router_config().manifest.digest();
    if (!digest) {
      return std::unexpected(ChatTurnError::make(routing::kRouterModelManifestInvalid, "routing",
                                                 turn_id, digest.error().message));
    }
    (*slot)->emplace(runtime.router_engine_starter(), std::move(*digest));
  }
  auto routed = (**slot)->route(snapshot, manifest);
  if (!routed) {
    return std::unexpected(
        ChatTurnError::make(routed.error().code, "routing", turn_id, routed.error().message));
  }
  const auto target = routed->target == routing::RoutingTarget::configured_cloud
                          ? launch::RouterDispatchTarget::configured_cloud
                          : launch::RouterDispatchTarget::active_on_device;
  static_cast<void>(launch::ActivityLogger::record_router_dispatch(
      runtime.activity_logger(), foundation::sha256_hex(snapshot.turn_id),
      routed->receipt.router, target, routed->receipt.latency_ms));
  return std::move(*routed);
}

}  // namespace vask::turns::runtime
