#include "turns/tool_proposals/local_mcp_resolution.hpp"

#include <utility>

namespace vask::turns::tool_proposals {
namespace {

constexpr std::string_view kToolsList = "mcp.local.tools.list";
constexpr std::string_view kInvokeMutation = "mcp.local.tool.invoke_mutation";

ToolProposalError runtime_error(LocalMcpRuntimeFailure failure) {
  return failure == LocalMcpRuntimeFailure::executable_identity_changed
             ? ToolProposalError::local_mcp_registry_stale()
             : ToolProposalError::resolution_failed();
}

class LocalMcpFamily final : public CapabilityFamilyResolver {
 public:
  explicit LocalMcpFamily(std::shared_ptr<LocalMcpPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    const bool listing = proposal.capability_id == kToolsList;
    const bool mutation = proposal.capability_id == kInvokeMutation;
    foundation::Result<std::vector<TrustedLocalMcpServer>> candidates;
    if (listing) {
      candidates = port_->load_enabled_servers();
    } else {
      auto tool_name = required_string(proposal.arguments, "toolName");
      if (!tool_name) return std::unexpected(tool_name.error());
      candidates = port_->trusted_candidates(*tool_name, mutation);
    }
    if (!candidates) return std::unexpected(ToolProposalError::local_mcp_connection_required());
    auto server = unique_local_mcp_server(std::move(*candidates));
    if (!server) return std::unexpected(server.error());

    const LocalMcpEffectContextInputs effect{context.turn_id, context.proposed_action_id,
                                             context.idempotency_key, server->qualification_root};
    if (!port_->accepts_effect_context(effect)) {
      return std::unexpected(ToolProposalError::local_mcp_registry_stale());
    }
    const LocalMcpServerRequest request = trusted_local_mcp_request(*server);
    std::expected<ResolvedToolProposal, LocalMcpRuntimeFailure> resolved;
    if (listing) {
      if (!proposal.arguments.is_object() || !proposal.arguments.empty()) {
        return std::unexpected(ToolProposalError::invalid_arguments());
      }
      resolved = port_->resolve_tools_list(effect, request);
    } else {
      auto tool_name = required_string(proposal.arguments, "toolName");
      if (!tool_name) return std::unexpected(tool_name.error());
      const auto tool_arguments = proposal.arguments.find("toolArguments");
      if (tool_arguments == proposal.arguments.end()) {
        return std::unexpected(ToolProposalError::invalid_arguments());
      }
      const LocalMcpToolCall call{
          proposal.capability_id, mutation ? "invoke_local_mcp_mutation" : "invoke_local_mcp_read",
          mutation, std::move(*tool_name), *tool_arguments};
      resolved = port_->resolve_tool_call(effect, request, call);
    }
    if (!resolved) return std::unexpected(runtime_error(resolved.error()));
    return std::move(*resolved);
  }

 private:
  std::shared_ptr<LocalMcpPort> port_;
};

}  // namespace

ToolProposalResult<TrustedLocalMcpServer> unique_local_mcp_server(
    std::vector<TrustedLocalMcpServer> servers) {
  if (servers.size() != 1) {
    return std::unexpected(ToolProposalError::local_mcp_connection_required());
  }
  return std::move(servers.front());
}

LocalMcpServerRequest trusted_local_mcp_request(const TrustedLocalMcpServer& server) {
  return {server.server_id,         server.executable_path, server.launch_arguments,
          server.working_directory, server.server_binding,  server.catalog_digest};
}

std::shared_ptr<CapabilityFamilyResolver> local_mcp_family(std::shared_ptr<LocalMcpPort> port) {
  return std::make_shared<LocalMcpFamily>(std::move(port));
}

}  // namespace vask::turns::tool_proposals
