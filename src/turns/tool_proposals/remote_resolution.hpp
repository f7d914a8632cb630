// The remote families: remote MCP tools and connector operations go to the one connected
// connection of their kind that offers an operation of their effect; channel messages go to the
// channel runtime. The model never chooses the connection.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

enum class RemoteConnectionKind { mcp, connector };
enum class RemoteConnectionState {
  configured,
  authorizing,
  connected,
  degraded,
  expired,
  disconnected,
};
enum class RemoteOperationEffect { read, controlled_write };

// What the family reads of one stored connection and its operations.
struct RemoteConnectionSummary {
  std::string connection_id;
  RemoteConnectionKind kind = RemoteConnectionKind::mcp;
  RemoteConnectionState state = RemoteConnectionState::configured;
  std::vector<RemoteOperationEffect> operation_effects;
};

struct RemoteInvocation {
  std::string connection_id;
  std::string operation_id;
  foundation::Json arguments;
  std::string turn_id;
  std::string proposed_action_id;
  std::string idempotency_key;
  bool connector = false;
};

struct RemoteChannelDelivery {
  std::string turn_id;
  std::string proposed_action_id;
  std::string idempotency_key;
  std::string destination_id;
  std::string body;
};

// The store's remote registries and the two runtimes, each call over its own store connection.
// Failures are coded errors whose messages the family drops.
class RemoteRegistryPort {
 public:
  virtual ~RemoteRegistryPort() = default;
  // The connections that are not disconnected, oldest first, with their operations' effects.
  virtual foundation::Result<std::vector<RemoteConnectionSummary>> list_connections() = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_remote_invocation(
      const RemoteInvocation& invocation) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_remote_channel_delivery(
      const RemoteChannelDelivery& delivery) = 0;
};

// The id of the one connected connection of the capability's kind offering an operation of its
// effect. Errors: RemoteConnectionRequired for none, several, or a registry failure;
// ResolverUnavailable for a capability that is not a remote tool or operation.
ToolProposalResult<std::string> trusted_remote_connection_for_capability(
    RemoteRegistryPort& port, std::string_view capability_id);

// The family resolvers over `port` (the store given). Remote tools and operations: the trusted
// connection's error; InvalidArguments for a blank `operationId` or a missing `arguments`;
// ResolutionFailed for a runtime refusal; RemoteCapabilityMismatch when the runtime resolved
// another capability. Channels: InvalidArguments for a blank `destinationId` or `body`;
// RemoteConnectionRequired for any runtime refusal.
std::shared_ptr<CapabilityFamilyResolver> remote_connector_family(
    std::shared_ptr<RemoteRegistryPort> port);
std::shared_ptr<CapabilityFamilyResolver> remote_channel_family(
    std::shared_ptr<RemoteRegistryPort> port);

}  // namespace vask::turns::tool_proposals
