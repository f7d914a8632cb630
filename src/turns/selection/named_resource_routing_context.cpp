#include "turns/selection/named_resource_routing_context.hpp"

#include <filesystem>
#include <string>

#include "foundation/digest.hpp"
#include "turns/selection/configured_name_match.hpp"

namespace vask::turns::selection {
namespace {

bool names_server(std::string_view request, const tool_proposals::TrustedLocalMcpServer& server) {
  const std::string executable_name =
      std::filesystem::path(server.executable_path).filename().string();
  if (configured_resource_name_is_explicit(request, server.display_name) ||
      configured_resource_name_is_explicit(request, executable_name)) {
    return true;
  }
  for (const auto& tool : server.tools) {
    if (configured_resource_name_is_explicit(request, tool.name)) return true;
  }
  return false;
}

}  // namespace

void append_named_local_mcp_routing_context(
    std::span<const tool_proposals::TrustedLocalMcpServer> enabled_servers,
    std::string_view request, routing::TurnSnapshot& snapshot) {
  for (const auto& server : enabled_servers) {
    if (!names_server(request, server)) continue;
    snapshot.recent_context.emplace_back(kNamedLocalMcpResourceHint);
    snapshot.source_labels.push_back({"named-local-mcp-resource-context",
                                      "verified_native_resource_identity",
                                      "native_local_mcp_registry",
                                      foundation::sha256_hex(kNamedLocalMcpResourceHint)});
    return;
  }
}

}  // namespace vask::turns::selection
