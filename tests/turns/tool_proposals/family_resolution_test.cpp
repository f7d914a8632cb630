#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/local_mcp_resolution.hpp"
#include "turns/tool_proposals/mod_family_resolution.hpp"
#include "turns/tool_proposals/remote_resolution.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

ResolvedToolProposal resolution_for(std::string_view capability_id) {
  ResolvedToolProposal resolved;
  resolved.arguments.capability_id = std::string(capability_id);
  return resolved;
}

TrustedLocalMcpServer server(std::string id) {
  TrustedLocalMcpServer trusted;
  trusted.server_id = std::move(id);
  trusted.executable_path = "/opt/" + trusted.server_id;
  trusted.qualification_root = "/opt";
  trusted.catalog_digest = std::string(64, 'c');
  return trusted;
}

// Servers offering tools by name and effect; records what the runtime is asked.
class RecordingLocalMcp final : public LocalMcpPort {
 public:
  struct Offer {
    std::string server_id;
    std::string tool;
    bool mutation;
    Json arguments_schema = Json::object();
  };

  foundation::Result<std::vector<TrustedLocalMcpServer>> load_enabled_servers() override {
    std::vector<TrustedLocalMcpServer> servers;
    for (const Offer& offer : offers) {
      auto known = std::ranges::find(servers, offer.server_id, &TrustedLocalMcpServer::server_id);
      if (known == servers.end()) known = servers.insert(servers.end(), server(offer.server_id));
      known->tools.push_back({offer.tool, "Does " + offer.tool, offer.arguments_schema,
                              std::nullopt, offer.mutation});
    }
    return servers;
  }
  foundation::Result<std::vector<TrustedLocalMcpServer>> trusted_candidates(
      std::string_view tool_name, bool mutation) override {
    std::vector<TrustedLocalMcpServer> servers;
    for (const Offer& offer : offers) {
      if (offer.tool == tool_name && offer.mutation == mutation) servers.push_back(server(offer.server_id));
    }
    return servers;
  }
  bool accepts_effect_context(const LocalMcpEffectContextInputs&) override { return root_canonical; }
  std::expected<ResolvedToolProposal, LocalMcpRuntimeFailure> resolve_tools_list(
      const LocalMcpEffectContextInputs&, const LocalMcpServerRequest& request) override {
    bound.push_back(request.server_id);
    return resolution_for("mcp.local.tools.list");
  }
  std::expected<ResolvedToolProposal, LocalMcpRuntimeFailure> resolve_tool_call(
      const LocalMcpEffectContextInputs&, const LocalMcpServerRequest& request,
      const LocalMcpToolCall& call) override {
    bound.push_back(request.server_id);
    operations.push_back(call.operation);
    if (runtime_failure) return std::unexpected(*runtime_failure);
    return resolution_for(call.capability_id);
  }

  std::vector<Offer> offers;
  bool root_canonical = true;
  std::optional<LocalMcpRuntimeFailure> runtime_failure;
  std::vector<std::string> bound;
  std::vector<std::string> operations;
};

class RecordingRemoteRegistry final : public RemoteRegistryPort {
 public:
  foundation::Result<std::vector<RemoteConnectionSummary>> list_connections() override {
    return connections;
  }
  foundation::Result<std::vector<RemoteOperationSummary>> list_operations(
      std::string_view connection_id) override {
    listed_for.push_back(std::string(connection_id));
    return operations;
  }
  foundation::Result<std::vector<RemoteChannelDestinationSummary>> list_channel_destinations()
      override {
    return destinations;
  }
  foundation::Result<ResolvedToolProposal> resolve_remote_invocation(
      const RemoteInvocation& invocation) override {
    invocations.push_back(invocation);
    return resolution_for(resolved_capability);
  }
  foundation::Result<ResolvedToolProposal> resolve_remote_channel_delivery(
      const RemoteChannelDelivery& delivery) override {
    if (delivery.destination_id != "team-room") return foundation::fail("unknown", "unknown");
    return resolution_for("channel.remote.message.send");
  }

  std::vector<RemoteConnectionSummary> connections;
  std::vector<RemoteOperationSummary> operations;
  std::vector<RemoteChannelDestinationSummary> destinations;
  std::vector<std::string> listed_for;
  std::string resolved_capability;
  std::vector<RemoteInvocation> invocations;
};

// Records the arguments each artifact resolver is given.
class RecordingArtifactTools final : public ArtifactToolsPort {
 public:
  bool accepts_effect_context(const OwnerCallContext&) override { return true; }
  OwnerResult<ResolvedToolProposal> resolve_artifact_create(const OwnerCallContext&,
                                                            const Json& arguments) override {
    seen.push_back(arguments);
    return resolution_for("artifacts.create");
  }
  OwnerResult<ResolvedToolProposal> resolve_code_patch(const OwnerCallContext&,
                                                       const Json& arguments) override {
    seen.push_back(arguments);
    return resolution_for("code.apply_patch");
  }
  OwnerResult<ResolvedToolProposal> resolve_registered_tool(const OwnerCallContext&,
                                                            const Json& arguments) override {
    seen.push_back(arguments);
    return std::unexpected(OwnerRefusal::invalid_arguments);
  }
  OwnerResult<ResolvedToolProposal> resolve_registered_ls(const OwnerCallContext&,
                                                          const std::string& root,
                                                          const std::string& folder,
                                                          std::uint64_t) override {
    seen.push_back(Json::array({root, folder}));
    return resolution_for("system.registered_tool.run");
  }

  std::vector<Json> seen;
};

class RefusingDeliverables final : public OfficeDeliverablesPort {
 public:
  bool accepts_effect_context(const OwnerCallContext&) override { return true; }
  std::expected<ResolvedToolProposal, ToolResolutionDiagnosticV1> resolve_executive_docx(
      const OwnerCallContext&, const execution::compilers::ExecutiveDocxExportRequest&) override {
    return std::unexpected(ToolResolutionDiagnosticV1{"deliverables.export_executive_docx",
                                                      "binding", "docx_sections_missing",
                                                      std::nullopt, "repair", "none"});
  }
  OwnerResult<ResolvedToolProposal> resolve_financial_xlsx(
      const OwnerCallContext&, const execution::compilers::FinancialXlsxExportRequest&) override {
    return std::unexpected(OwnerRefusal::refused);
  }
};

ToolProposalResult<ResolvedToolProposal> resolve_with(
    const CapabilityFamilyPorts& ports, std::string id, std::string_view arguments,
    std::optional<std::filesystem::path> trusted_root = std::nullopt,
    std::optional<DirectRegisteredLs> listing = std::nullopt) {
  ToolProposalResolutionContext context;
  context.trusted_root = std::move(trusted_root);
  context.resolved_registered_listing = std::move(listing);
  context.turn_id = "t-1";
  context.proposed_action_id = "action-0";
  context.idempotency_key = "t-1/action-0";
  return resolve_tool_proposal_for_turn_inner(
      {std::move(id), foundation::read_json(arguments).value()}, context, ports);
}

std::string code_of(const ToolProposalResult<ResolvedToolProposal>& result) {
  return result ? "ok" : std::string(result.error().diagnostic_code());
}

TEST(FamilyResolutionTest, LocalMcpNeedsOneTrustedServer) {
  auto port = std::make_shared<RecordingLocalMcp>();
  port->offers = {{"alpha", "read_file", false}, {"beta", "read_file", false},
                  {"alpha", "write_file", false}, {"beta", "write_file", true}};
  CapabilityFamilyPorts ports;
  ports.connect(CapabilityFamily::local_mcp, local_mcp_family(port));
  const std::string call = R"({"toolName":"read_file","toolArguments":{}})";
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", call)),
            "local_mcp_connection_required");
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tools.list", "{}")),
            "local_mcp_connection_required");

  const std::string write = R"({"toolName":"write_file","toolArguments":null})";
  ASSERT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", write)), "ok");
  ASSERT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_mutation", write)), "ok");
  EXPECT_EQ(port->bound, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(port->operations,
            (std::vector<std::string>{"invoke_local_mcp_read", "invoke_local_mcp_mutation"}));

  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", R"({"toolName":"  "})")),
            "invalid_arguments");
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", R"({"toolName":"write_file"})")),
            "invalid_arguments");
  port->root_canonical = false;
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", write)),
            "local_mcp_registry_stale");
  port->root_canonical = true;
  port->runtime_failure = LocalMcpRuntimeFailure::executable_identity_changed;
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", write)),
            "local_mcp_registry_stale");
  port->runtime_failure = LocalMcpRuntimeFailure::refused;
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tool.invoke_read", write)), "resolution_failed");

  port->offers = {{"alpha", "read_file", false}};
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tools.list", "{}")), "ok");
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.local.tools.list", R"({"x":1})")),
            "invalid_arguments");
}

TEST(FamilyResolutionTest, LocalMcpCatalogListsOnlyUnambiguousTools) {
  RecordingLocalMcp port;
  port.offers = {{"beta", "read_file", false}, {"alpha", "read_file", false},
                 {"alpha", "stat", false}, {"beta", "write_file", true}};
  EXPECT_EQ(trusted_local_mcp_tool_result_data({"files.read"}, port), std::nullopt);
  auto data = trusted_local_mcp_tool_result_data(
      {"mcp.local.tool.invoke_read", "mcp.local.tool.invoke_mutation"}, port);
  ASSERT_TRUE(data && *data);
  const Json& tools = (**data)["tools"];
  EXPECT_EQ((**data)["sourceType"], "configured_local_mcp_catalog");
  ASSERT_EQ(tools[0]["tools"].size(), 1U);
  EXPECT_EQ(tools[0]["tools"][0]["name"], "stat");
  EXPECT_TRUE(tools[0]["tools"][0]["outputSchema"].is_null());
  EXPECT_EQ(tools[1]["tools"][0]["name"], "write_file");
  EXPECT_EQ(trusted_local_mcp_tool_result_data({"mcp.local.tools.list"}, port),
            std::unexpected(ToolProposalError::local_mcp_connection_required()));

  port.offers = {{"beta", "read_file", false}, {"alpha", "read_file", false}};
  EXPECT_EQ(trusted_local_mcp_tool_result_data({"mcp.local.tool.invoke_read"}, port),
            std::unexpected(ToolProposalError::local_mcp_connection_required()));
  port.offers = {{"alpha", "read_file", false}};
  auto listing = trusted_local_mcp_tool_result_data({"mcp.local.tools.list"}, port);
  ASSERT_TRUE(listing && *listing);
  EXPECT_EQ((**listing)["tools"][0],
            Json({{"capabilityId", "mcp.local.tools.list"}, {"arguments", Json::object()}}));
}

TEST(FamilyResolutionTest, LocalMcpToolWithASchemaBeyondTheBoundsIsNotOffered) {
  Json deep = Json::object();
  for (int level = 0; level < 40; ++level) deep = Json{{"items", deep}};
  RecordingLocalMcp port;
  port.offers = {{"alpha", "stat", false, Json{{"type", "object"}}},
                 {"alpha", "deep", false, deep},
                 {"alpha", "grep", false, Json{{"properties", {{"q", {{"pattern", "(a"}}}}}}}};
  auto data = trusted_local_mcp_tool_result_data({"mcp.local.tool.invoke_read"}, port);
  ASSERT_TRUE(data && *data);
  const Json& tools = (**data)["tools"][0]["tools"];
  ASSERT_EQ(tools.size(), 1U);
  EXPECT_EQ(tools[0]["name"], "stat");

  port.offers = {{"alpha", "deep", false, deep}};
  EXPECT_EQ(trusted_local_mcp_tool_result_data({"mcp.local.tool.invoke_read"}, port),
            std::unexpected(ToolProposalError::local_mcp_connection_required()));
}

TEST(FamilyResolutionTest, RemoteCallsNeedOneConnectedConnection) {
  using enum RemoteOperationEffect;
  auto port = std::make_shared<RecordingRemoteRegistry>();
  CapabilityFamilyPorts ports;
  ports.connect(CapabilityFamily::remote_connectors, remote_connector_family(port));
  ports.connect(CapabilityFamily::remote_channels, remote_channel_family(port));
  const std::string call = R"({"operationId":"list","arguments":{}})";

  port->connections = {{"c1", RemoteConnectionKind::connector, RemoteConnectionState::connected, {read}},
                       {"c2", RemoteConnectionKind::connector, RemoteConnectionState::connected, {read}}};
  EXPECT_EQ(code_of(resolve_with(ports, "connector.remote.operation.invoke_read", call)),
            "remote_connection_required");

  port->connections = {{"m1", RemoteConnectionKind::mcp, RemoteConnectionState::connected, {read}},
                       {"m2", RemoteConnectionKind::mcp, RemoteConnectionState::degraded, {read}}};
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.remote.tool.invoke_write", call)),
            "remote_connection_required");
  port->resolved_capability = "mcp.remote.tool.invoke_read";
  ASSERT_EQ(code_of(resolve_with(ports, "mcp.remote.tool.invoke_read", call)), "ok");
  EXPECT_EQ(port->invocations.back().connection_id, "m1");
  EXPECT_FALSE(port->invocations.back().connector);
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.remote.tool.invoke_read", R"({"operationId":"list"})")),
            "invalid_arguments");
  port->resolved_capability = "mcp.remote.tool.invoke_write";
  EXPECT_EQ(code_of(resolve_with(ports, "mcp.remote.tool.invoke_read", call)),
            "remote_capability_mismatch");

  EXPECT_EQ(code_of(resolve_with(ports, "channel.remote.message.send",
                                 R"({"destinationId":"team-room","body":" "})")),
            "invalid_arguments");
  EXPECT_EQ(code_of(resolve_with(ports, "channel.remote.message.send",
                                 R"({"destinationId":"elsewhere","body":"hi"})")),
            "remote_connection_required");
  EXPECT_EQ(code_of(resolve_with(ports, "channel.remote.message.send",
                                 R"({"destinationId":"team-room","body":"hi"})")),
            "ok");
}

TEST(FamilyResolutionTest, RemoteCatalogShowsOnlyTrustedOperationsAndActiveDestinations) {
  using enum RemoteOperationEffect;
  RecordingRemoteRegistry port;
  port.connections = {{"m1", RemoteConnectionKind::mcp, RemoteConnectionState::connected, {read}}};
  port.operations = {{"list_issues", "issues.list", Json::object(), read},
                     {"close_issue", "issues.close", Json::object(), controlled_write}};
  port.destinations = {{"room-1", "discord", "Team", "General", "a", "b", true, true},
                       {"room-2", "discord", "Old", "Archive", "c", "d", false, true}};
  EXPECT_EQ(trusted_remote_tool_result_data({"files.read"}, port), std::nullopt);

  auto data = trusted_remote_tool_result_data(
      {"mcp.remote.tool.invoke_read", "channel.remote.message.send"}, port);
  ASSERT_TRUE(data && *data);
  const Json& tools = (**data)["tools"];
  EXPECT_EQ(tools[0]["operations"],
            Json::array({{{"operationId", "list_issues"},
                          {"descriptionKey", "issues.list"},
                          {"argumentsSchema", Json::object()}}}));
  EXPECT_EQ(port.listed_for, std::vector<std::string>{"m1"});
  ASSERT_EQ(tools[1]["destinations"].size(), 1U);
  EXPECT_EQ(tools[1]["destinations"][0]["destinationId"], "room-1");

  EXPECT_EQ(trusted_remote_tool_result_data({"mcp.remote.tool.invoke_write"}, port),
            std::unexpected(ToolProposalError::remote_connection_required()));
  port.destinations.resize(1);
  port.destinations[0].account_active = false;
  EXPECT_EQ(trusted_remote_tool_result_data({"channel.remote.message.send"}, port),
            std::unexpected(ToolProposalError::remote_connection_required()));
}

TEST(FamilyResolutionTest, ArtifactToolsWriteOnlyUnderTheTrustedRoot) {
  auto port = std::make_shared<RecordingArtifactTools>();
  CapabilityFamilyPorts ports;
  ports.connect(CapabilityFamily::artifact_tools, artifact_tools_family(port));
  ports.connect(CapabilityFamily::office_deliverables,
                office_deliverables_family(std::make_shared<RefusingDeliverables>()));
  const std::filesystem::path root = "/home/ann/.local/share/vask/artifacts";

  // The workflow path has no trusted root: a model-written root is never used.
  EXPECT_EQ(code_of(resolve_with(ports, "artifacts.create", R"({"destinationRoot":"/etc"})")),
            "native_path_unavailable");
  EXPECT_EQ(code_of(resolve_with(ports, "artifacts.create", R"({"destinationRoot":"/etc"})", root)),
            "invalid_arguments");
  ASSERT_EQ(code_of(resolve_with(ports, "artifacts.create", R"({"title":"x"})", root)), "ok");
  EXPECT_EQ(port->seen.back()["destinationRoot"], root.native());
  EXPECT_EQ(code_of(resolve_with(ports, "artifacts.export", "{}")), "native_selection_required");
  EXPECT_EQ(code_of(resolve_with(ports, "code.apply_patch", "{}")), "native_path_unavailable");

  EXPECT_EQ(code_of(resolve_with(ports, "system.registered_tool.run", R"({"toolId":"system.ls"})")),
            "native_path_unavailable");
  ASSERT_EQ(code_of(resolve_with(ports, "system.registered_tool.run", R"({"toolId":"system.ls"})",
                                 root, DirectRegisteredLs{"/home/ann/Documents", 30000})),
            "ok");
  EXPECT_EQ(port->seen.back(), Json::array({root.native(), "/home/ann/Documents"}));
  EXPECT_EQ(code_of(resolve_with(ports, "system.registered_tool.run", R"({"toolId":"System.ls"})",
                                 root)),
            "invalid_arguments");
  EXPECT_EQ(port->seen.back()["qualificationRoot"], root.native());

  EXPECT_EQ(code_of(resolve_with(ports, "deliverables.export_financial_xlsx", "{}")),
            "native_path_unavailable");
  EXPECT_EQ(code_of(resolve_with(ports, "deliverables.export_financial_xlsx", R"({"rows":5})",
                                 root)),
            "invalid_arguments");
}

// Allows only the mod "notes"; records the requests that reach the mod resolvers.
class RecordingMods final : public ModsPort {
 public:
  foundation::Result<bool> agent_allows_mod_for_session(std::string_view,
                                                        std::string_view mod_id) override {
    return mod_id == "notes";
  }
  bool accepts_effect_context(const OwnerCallContext&) override { return true; }
  foundation::Result<ResolvedToolProposal> resolve_mod_asset_read(
      const OwnerCallContext&, const mods::ModAssetReadRequest& request) override {
    resolved.push_back(request.mod_id);
    return resolution_for("mods.asset.read");
  }
  foundation::Result<ResolvedToolProposal> resolve_mod_state_read(
      const OwnerCallContext&, const mods::ModStateReadRequest& request) override {
    resolved.push_back(request.mod_id);
    return resolution_for("mods.state.read");
  }
  foundation::Result<ResolvedToolProposal> resolve_mod_state_replace(
      const OwnerCallContext&, const mods::ModStateReplaceRequest&) override {
    return foundation::fail("mod_state_locked", "locked");
  }

  std::vector<std::string> resolved;
};

TEST(FamilyResolutionTest, ModsOnlyWhereTheSessionsAgentAllowsThem) {
  auto port = std::make_shared<RecordingMods>();
  CapabilityFamilyPorts ports;
  ports.connect(CapabilityFamily::mods, mods_family(port));
  const auto in_session = [&](std::string id, std::string_view arguments) {
    ToolProposalResolutionContext context;
    context.turn_id = "t-1";
    context.proposed_action_id = "action-0";
    context.idempotency_key = "t-1/action-0";
    context.session_id = "chat_1";
    return resolve_tool_proposal_for_turn_inner(
        {std::move(id), foundation::read_json(arguments).value()}, context, ports);
  };
  EXPECT_EQ(code_of(in_session("mods.state.read", R"({"modId":"notes","key":"k"})")), "ok");
  EXPECT_EQ(code_of(in_session("mods.state.read", R"({"modId":"other","key":"k"})")),
            "capability_unavailable");
  EXPECT_EQ(code_of(in_session("mods.asset.read", R"({"modId":"notes"})")), "invalid_arguments");
  EXPECT_EQ(code_of(in_session("mods.state.replace", R"({"modId":"notes","key":"k"})")),
            "resolution_failed");
  // Without a session (a workflow step) no agent restricts the mods.
  EXPECT_EQ(code_of(resolve_with(ports, "mods.state.read", R"({"modId":"other","key":"k"})")),
            "ok");
  EXPECT_EQ(port->resolved, (std::vector<std::string>{"notes", "other"}));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
