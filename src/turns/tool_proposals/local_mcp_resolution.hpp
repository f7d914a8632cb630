// The local MCP family: the model names only a tool; the one trusted, enabled server that may
// serve it is chosen from the store and the request is bound to that server's stored identity and
// catalog, for the local MCP runtime to hold the live server against.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

// One tool of a server's stored catalog.
struct TrustedLocalMcpTool {
  std::string name;
  std::string description;
  foundation::Json arguments_schema;
  std::optional<foundation::Json> output_schema;
  bool mutation = false;
};

// What the family reads of a stored, validated local MCP server.
struct TrustedLocalMcpServer {
  std::string server_id;
  std::string display_name;
  std::string executable_path;
  std::vector<std::string> launch_arguments;
  std::string working_directory;
  std::filesystem::path qualification_root;
  std::string server_binding;
  std::string catalog_digest;
  std::vector<TrustedLocalMcpTool> tools;
};

// The request bound to one server: copies of its identity, binding and catalog digest.
struct LocalMcpServerRequest {
  std::string server_id;
  std::string executable_path;
  std::vector<std::string> launch_arguments;
  std::string working_directory;
  std::string server_binding;
  std::string catalog_digest;
};

// The effect context of one call: the action and the server's qualification root.
struct LocalMcpEffectContextInputs {
  std::string turn_id;
  std::string proposed_action_id;
  std::string idempotency_key;
  std::filesystem::path qualification_root;
};

struct LocalMcpToolCall {
  std::string capability_id;
  std::string operation;  // "invoke_local_mcp_read" or "invoke_local_mcp_mutation"
  bool mutation = false;
  std::string tool_name;
  foundation::Json tool_arguments;
};

enum class LocalMcpRuntimeFailure { executable_identity_changed, refused };

// The store and the local MCP runtime, as the family reaches them.
class LocalMcpPort {
 public:
  virtual ~LocalMcpPort() = default;
  // Every enabled server.
  virtual foundation::Result<std::vector<TrustedLocalMcpServer>> load_enabled_servers() = 0;
  // The enabled servers whose catalog has a tool named exactly `tool_name` with the effect asked.
  virtual foundation::Result<std::vector<TrustedLocalMcpServer>> trusted_candidates(
      std::string_view tool_name, bool mutation) = 0;
  // Whether the effect context can be built (the qualification root is still canonical).
  virtual bool accepts_effect_context(const LocalMcpEffectContextInputs& inputs) = 0;
  virtual std::expected<ResolvedToolProposal, LocalMcpRuntimeFailure> resolve_tools_list(
      const LocalMcpEffectContextInputs& context, const LocalMcpServerRequest& server) = 0;
  virtual std::expected<ResolvedToolProposal, LocalMcpRuntimeFailure> resolve_tool_call(
      const LocalMcpEffectContextInputs& context, const LocalMcpServerRequest& server,
      const LocalMcpToolCall& call) = 0;
};

// The only server of `servers`. Errors: LocalMcpConnectionRequired for none or several.
ToolProposalResult<TrustedLocalMcpServer> unique_local_mcp_server(
    std::vector<TrustedLocalMcpServer> servers);

LocalMcpServerRequest trusted_local_mcp_request(const TrustedLocalMcpServer& server);

// The family resolver over `port` (the store given; without a store the family is not
// connected and its capabilities are unavailable). Errors, in order: InvalidArguments for a
// blank `toolName`; LocalMcpConnectionRequired for a store error or not exactly one candidate;
// LocalMcpRegistryStale for a refused effect context or a changed executable; InvalidArguments
// for listing arguments that are not an empty object or a call without `toolArguments`;
// ResolutionFailed for any other runtime refusal.
std::shared_ptr<CapabilityFamilyResolver> local_mcp_family(std::shared_ptr<LocalMcpPort> port);

// The trusted catalog the model is shown for the accepted local MCP capabilities among
// `capability_ids`: nothing when none is accepted; else {sourceType
// "configured_local_mcp_catalog", tools: one entry per accepted capability in order, instructions}.
// A listing entry is {capabilityId, arguments: {}} and needs exactly one enabled server; an invoke
// entry lists, by name in byte order, the tools of the matching effect that exactly one enabled
// server offers and whose argument schema passes validate_schema_definition ({name, description,
// argumentsSchema, outputSchema}). Errors:
// LocalMcpConnectionRequired for a store error, no enabled server, several for a listing, or no
// unambiguous tool.
ToolProposalResult<std::optional<foundation::Json>> trusted_local_mcp_tool_result_data(
    const std::vector<std::string>& capability_ids, LocalMcpPort& port);

}  // namespace vask::turns::tool_proposals
