#include "turns/tool_proposals/remote_resolution.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace vask::turns::tool_proposals {
namespace {

struct RemoteCapability {
  std::string_view capability_id;
  RemoteConnectionKind kind;
  RemoteOperationEffect effect;
  bool connector;
};

constexpr std::array<RemoteCapability, 4> kRemoteCapabilities = {{
    {"mcp.remote.tool.invoke_read", RemoteConnectionKind::mcp, RemoteOperationEffect::read,
     false},
    {"mcp.remote.tool.invoke_write", RemoteConnectionKind::mcp,
     RemoteOperationEffect::controlled_write, false},
    {"connector.remote.operation.invoke_read", RemoteConnectionKind::connector,
     RemoteOperationEffect::read, true},
    {"connector.remote.operation.invoke_write", RemoteConnectionKind::connector,
     RemoteOperationEffect::controlled_write, true},
}};

std::optional<RemoteCapability> remote_capability(std::string_view capability_id) {
  for (const RemoteCapability& entry : kRemoteCapabilities) {
    if (entry.capability_id == capability_id) return entry;
  }
  return std::nullopt;
}

class RemoteConnectorFamily final : public CapabilityFamilyResolver {
 public:
  explicit RemoteConnectorFamily(std::shared_ptr<RemoteRegistryPort> port)
      : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto connection = trusted_remote_connection_for_capability(*port_, proposal.capability_id);
    if (!connection) return std::unexpected(connection.error());
    auto operation = required_string(proposal.arguments, "operationId");
    if (!operation) return std::unexpected(operation.error());
    const auto arguments = proposal.arguments.find("arguments");
    if (arguments == proposal.arguments.end()) {
      return std::unexpected(ToolProposalError::invalid_arguments());
    }
    const RemoteInvocation invocation{std::move(*connection),
                                      std::move(*operation),
                                      *arguments,
                                      context.turn_id,
                                      context.proposed_action_id,
                                      context.idempotency_key,
                                      remote_capability(proposal.capability_id)->connector};
    auto resolved = port_->resolve_remote_invocation(invocation);
    if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
    if (resolved->arguments.capability_id != proposal.capability_id) {
      return std::unexpected(ToolProposalError::remote_capability_mismatch());
    }
    return std::move(*resolved);
  }

 private:
  std::shared_ptr<RemoteRegistryPort> port_;
};

class RemoteChannelFamily final : public CapabilityFamilyResolver {
 public:
  explicit RemoteChannelFamily(std::shared_ptr<RemoteRegistryPort> port)
      : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto destination = required_string(proposal.arguments, "destinationId");
    if (!destination) return std::unexpected(destination.error());
    auto body = required_string(proposal.arguments, "body");
    if (!body) return std::unexpected(body.error());
    const RemoteChannelDelivery delivery{context.turn_id, context.proposed_action_id,
                                         context.idempotency_key, std::move(*destination),
                                         std::move(*body)};
    auto resolved = port_->resolve_remote_channel_delivery(delivery);
    if (!resolved) return std::unexpected(ToolProposalError::remote_connection_required());
    return std::move(*resolved);
  }

 private:
  std::shared_ptr<RemoteRegistryPort> port_;
};

}  // namespace

ToolProposalResult<std::string> trusted_remote_connection_for_capability(
    RemoteRegistryPort& port, std::string_view capability_id) {
  const auto capability = remote_capability(capability_id);
  if (!capability) {
    return std::unexpected(ToolProposalError::resolver_unavailable(std::string(capability_id)));
  }
  auto connections = port.list_connections();
  if (!connections) return std::unexpected(ToolProposalError::remote_connection_required());
  std::vector<std::string> trusted;
  for (const RemoteConnectionSummary& connection : *connections) {
    if (connection.kind == capability->kind &&
        connection.state == RemoteConnectionState::connected &&
        std::ranges::find(connection.operation_effects, capability->effect) !=
            connection.operation_effects.end()) {
      trusted.push_back(connection.connection_id);
    }
  }
  if (trusted.size() != 1) return std::unexpected(ToolProposalError::remote_connection_required());
  return std::move(trusted.front());
}

std::shared_ptr<CapabilityFamilyResolver> remote_connector_family(
    std::shared_ptr<RemoteRegistryPort> port) {
  return std::make_shared<RemoteConnectorFamily>(std::move(port));
}

std::shared_ptr<CapabilityFamilyResolver> remote_channel_family(
    std::shared_ptr<RemoteRegistryPort> port) {
  return std::make_shared<RemoteChannelFamily>(std::move(port));
}

}  // namespace vask::turns::tool_proposals
