#include "workflow/compiler/proposal_contract.hpp"

#include <optional>
#include <string>
#include <utility>

#include "turns/tool_proposals/local_mcp_resolution.hpp"
#include "turns/tool_proposals/remote_resolution.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "workflow/compiler/compile_checks.hpp"

namespace vask::workflow::compiler {
namespace {

using foundation::Json;
namespace tp = turns::tool_proposals;

constexpr const char* kInstructions[] = {
    "Return JSON only.",
    "Represent every accepted goal and capability exactly once.",
    "Use concrete arguments when the request supplies them.",
    "Use a pause only for genuinely missing required information or external configuration.",
    "Do not add permission or approval steps.",
};

constexpr std::string_view kStoreUnavailable = "workflow_trusted_store_unavailable";
constexpr std::string_view kStoreUnavailableMessage =
    "no store serves this trusted catalogue yet";

// Stand-ins for a port nothing serves yet: every call fails, so a lookup that needs the port
// fails and one that does not concern it still answers nothing.
class UnavailableLocalMcpPort final : public tp::LocalMcpPort {
 public:
  foundation::Result<std::vector<tp::TrustedLocalMcpServer>> load_enabled_servers() override {
    return foundation::fail(std::string(kStoreUnavailable), std::string(kStoreUnavailableMessage));
  }
  foundation::Result<std::vector<tp::TrustedLocalMcpServer>> trusted_candidates(std::string_view,
                                                                                bool) override {
    return load_enabled_servers();
  }
  bool accepts_effect_context(const tp::LocalMcpEffectContextInputs&) override { return false; }
  std::expected<tp::ResolvedToolProposal, tp::LocalMcpRuntimeFailure> resolve_tools_list(
      const tp::LocalMcpEffectContextInputs&, const tp::LocalMcpServerRequest&) override {
    return std::unexpected(tp::LocalMcpRuntimeFailure::refused);
  }
  std::expected<tp::ResolvedToolProposal, tp::LocalMcpRuntimeFailure> resolve_tool_call(
      const tp::LocalMcpEffectContextInputs&, const tp::LocalMcpServerRequest&,
      const tp::LocalMcpToolCall&) override {
    return std::unexpected(tp::LocalMcpRuntimeFailure::refused);
  }
};

class UnavailableRemoteRegistryPort final : public tp::RemoteRegistryPort {
 public:
  foundation::Result<std::vector<tp::RemoteConnectionSummary>> list_connections() override {
    return unavailable();
  }
  foundation::Result<std::vector<tp::RemoteOperationSummary>> list_operations(
      std::string_view) override {
    return unavailable();
  }
  foundation::Result<std::vector<tp::RemoteChannelDestinationSummary>> list_channel_destinations()
      override {
    return unavailable();
  }
  foundation::Result<tp::ResolvedToolProposal> resolve_remote_invocation(
      const tp::RemoteInvocation&) override {
    return unavailable();
  }
  foundation::Result<tp::ResolvedToolProposal> resolve_remote_channel_delivery(
      const tp::RemoteChannelDelivery&) override {
    return unavailable();
  }

 private:
  static std::unexpected<foundation::Error> unavailable() {
    return foundation::fail(std::string(kStoreUnavailable), std::string(kStoreUnavailableMessage));
  }
};

Json string_schema(int min_length, int max_length) {
  Json schema = Json::object();
  schema["type"] = "string";
  if (min_length > 0) schema["minLength"] = min_length;
  schema["maxLength"] = max_length;
  return schema;
}

Json output_schema(const std::string& turn_id) {
  Json pause_properties = Json::object();
  pause_properties["reason"] = {{"enum", {"missing_information", "external_configuration"}}};
  Json missing_fields = Json::object();
  missing_fields["type"] = "array";
  missing_fields["minItems"] = 1;
  missing_fields["items"] = {{"type", "string"}};
  pause_properties["missingFields"] = std::move(missing_fields);
  Json pause = Json::object();
  pause["type"] = "object";
  pause["additionalProperties"] = false;
  pause["required"] = {"reason", "missingFields"};
  pause["properties"] = std::move(pause_properties);

  Json depends_on = Json::object();
  depends_on["type"] = "array";
  depends_on["maxItems"] = 16;
  depends_on["items"] = {{"type", "string"}};
  Json step_properties = Json::object();
  step_properties["stepId"] = string_schema(1, 80);
  step_properties["goalId"] = string_schema(1, 80);
  step_properties["capabilityId"] = string_schema(1, 160);
  step_properties["dependsOn"] = std::move(depends_on);
  step_properties["arguments"] = {{"type", "object"}};
  step_properties["pause"] = std::move(pause);
  Json step = Json::object();
  step["type"] = "object";
  step["additionalProperties"] = false;
  step["required"] = {"stepId", "goalId", "capabilityId", "dependsOn"};
  step["properties"] = std::move(step_properties);

  Json steps = Json::object();
  steps["type"] = "array";
  steps["minItems"] = 1;
  steps["maxItems"] = 64;
  steps["items"] = std::move(step);
  Json properties = Json::object();
  properties["schemaVersion"] = {{"const", 1}};
  properties["turnId"] = {{"const", turn_id}};
  properties["name"] = string_schema(1, 80);
  properties["description"] = string_schema(0, 240);
  properties["steps"] = std::move(steps);
  Json root = Json::object();
  root["type"] = "object";
  root["additionalProperties"] = false;
  root["required"] = {"schemaVersion", "turnId", "name", "description", "steps"};
  root["properties"] = std::move(properties);
  return root;
}

void append_outcome(Json& trusted, const tp::ToolProposalResult<std::optional<Json>>& outcome) {
  if (!outcome) {
    Json status = Json::object();
    status["sourceType"] = "native_configuration_status";
    status["status"] = "external_configuration_required";
    trusted.push_back(std::move(status));
  } else if (outcome->has_value()) {
    trusted.push_back(**outcome);
  }
}

}  // namespace

CompileResult<Json> workflow_proposal_contract_inner(const routing::TurnExecutionContext& context,
                                                     const routing::CapabilityManifest& manifest,
                                                     const TrustedArgumentStore* store) {
  const routing::TurnDecision& decision = context.decision;
  Json accepted = Json::array();
  for (const std::string& capability_id : context.capability_ids) {
    const routing::CapabilityDescriptor* descriptor = manifest.get(capability_id);
    if (descriptor == nullptr) {
      return compile_error(WorkflowCompileErrorKind::CapabilityAbsent, capability_id);
    }
    std::optional<std::string> goal = bound_goal(decision, capability_id);
    if (!goal) return compile_error(WorkflowCompileErrorKind::GoalBindingMissing);
    Json entry = Json::object();
    entry["capabilityId"] = capability_id;
    entry["goalId"] = std::move(*goal);
    entry["argumentsSchema"] =
        workflow_model_arguments_schema(capability_id, descriptor->downstream_model_schema);
    accepted.push_back(std::move(entry));
  }

  Json trusted = Json::array();
  if (store != nullptr) {
    UnavailableLocalMcpPort no_local_mcp;
    UnavailableRemoteRegistryPort no_remote;
    append_outcome(trusted, tp::trusted_local_mcp_tool_result_data(
                                context.capability_ids,
                                store->local_mcp != nullptr ? *store->local_mcp : no_local_mcp));
    append_outcome(trusted, tp::trusted_remote_tool_result_data(
                                context.capability_ids,
                                store->remote != nullptr ? *store->remote : no_remote));
  }

  Json contract = Json::object();
  contract["contract"] = std::string(kWorkflowProposalContract);
  contract["schemaVersion"] = 1;
  contract["turnId"] = decision.turn_id;
  contract["acceptedCapabilities"] = std::move(accepted);
  contract["outputSchema"] = output_schema(decision.turn_id);
  Json instructions = Json::array();
  for (const char* instruction : kInstructions) instructions.push_back(instruction);
  contract["instructions"] = std::move(instructions);
  contract["trustedArgumentContext"] = std::move(trusted);
  return contract;
}

}  // namespace vask::workflow::compiler
