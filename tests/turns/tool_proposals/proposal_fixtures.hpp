// A turn context and a capability manifest for the tool proposal tests.
#pragma once

#include <string>
#include <vector>

#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::tool_proposals::testing {

// The context of turn "turn-1" for `request`, accepting `capability_ids` in order.
inline routing::TurnExecutionContext turn_context(std::vector<std::string> capability_ids,
                                                  const std::string& request = "Hello there") {
  routing::TurnExecutionContext context;
  context.original_user_request = request;
  context.decision = routing::testing::valid_decision(request);
  context.capability_ids = std::move(capability_ids);
  return context;
}

// A manifest registering every id in `ids` with the routing fixtures' descriptor.
inline routing::CapabilityManifest manifest_of(const std::vector<std::string>& ids) {
  return routing::testing::manifest_with(ids);
}

}  // namespace vask::turns::tool_proposals::testing
