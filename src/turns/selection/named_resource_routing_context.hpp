// The routing hint that a request names one of the user's configured local MCP connections
// (a server's display name, executable name or tool name), without saying which.
#pragma once

#include <span>
#include <string_view>

#include "routing/contracts.hpp"
#include "turns/tool_proposals/local_mcp_resolution.hpp"

namespace vask::turns::selection {

// {"namedResourceFamilies":["connections"]}
inline constexpr std::string_view kNamedLocalMcpResourceHint =
    R"({"namedResourceFamilies":["connections"]})";

// When `request` names one of `enabled_servers` as a whole word, appends the hint to the
// snapshot's recent context and its source label ("named-local-mcp-resource-context"), once.
// Otherwise changes nothing. Pure.
void append_named_local_mcp_routing_context(
    std::span<const tool_proposals::TrustedLocalMcpServer> enabled_servers,
    std::string_view request, routing::TurnSnapshot& snapshot);

}  // namespace vask::turns::selection
