#include "workflow/compiler/proposal_contract.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/remote_resolution.hpp"
#include "workflow/compiler/compiler_fixtures.hpp"

namespace vask::workflow::compiler {
namespace {

using foundation::Json;
namespace tp = turns::tool_proposals;

constexpr const char* kOutputSchema =
    R"({"type":"object","additionalProperties":false,"required":["schemaVersion","turnId",)"
    R"("name","description","steps"],"properties":{"schemaVersion":{"const":1},)"
    R"("turnId":{"const":"turn-1"},"name":{"type":"string","minLength":1,"maxLength":80},)"
    R"("description":{"type":"string","maxLength":240},"steps":{"type":"array","minItems":1,)"
    R"("maxItems":64,"items":{"type":"object","additionalProperties":false,"required":[)"
    R"("stepId","goalId","capabilityId","dependsOn"],"properties":{"stepId":{"type":"string",)"
    R"("minLength":1,"maxLength":80},"goalId":{"type":"string","minLength":1,"maxLength":80},)"
    R"("capabilityId":{"type":"string","minLength":1,"maxLength":160},"dependsOn":{"type":)"
    R"("array","maxItems":16,"items":{"type":"string"}},"arguments":{"type":"object"},"pause":)"
    R"({"type":"object","additionalProperties":false,"required":["reason","missingFields"],)"
    R"("properties":{"reason":{"enum":["missing_information","external_configuration"]},)"
    R"("missingFields":{"type":"array","minItems":1,"items":{"type":"string"}}}}}}}}})";

constexpr const char* kInstructions =
    R"(["Return JSON only.","Represent every accepted goal and capability exactly once.",)"
    R"("Use concrete arguments when the request supplies them.","Use a pause only for )"
    R"(genuinely missing required information or external configuration.","Do not add )"
    R"(permission or approval steps."])";

// Three accepted capabilities: a file read and a computer mutation proposed for goal g2, and a
// note that was not proposed and binds to the first goal, g1.
routing::TurnExecutionContext three_capability_context() {
  routing::TurnExecutionContext context =
      testing::workflow_context({"files.read", "computer.type", "notes.create"});
  context.decision.normalized_goals.push_back({"g2", "second", {}});
  context.decision.proposed_capabilities = {{"files.read", "g2", {}},
                                            {"computer.type", "g2", {}},
                                            {"files.read", "g1", {}}};
  return context;
}

TEST(WorkflowProposalContractTest, WritesTheFixedContractForThreeCapabilities) {
  const auto contract = workflow_proposal_contract_inner(three_capability_context(),
                                                         testing::workflow_manifest(), nullptr);
  ASSERT_TRUE(contract) << contract.error().message();
  const std::string expected =
      std::string(R"({"contract":"vask.workflow_proposal.v1","schemaVersion":1,"turnId":"turn-1",)") +
      R"("acceptedCapabilities":[{"capabilityId":"files.read","goalId":"g2","argumentsSchema":)"
      R"({"type":"object","required":["path"],"properties":{"path":{"type":"string"}}}},)"
      R"({"capabilityId":"computer.type","goalId":"g2","argumentsSchema":{"type":"object",)"
      R"("required":["text"],"additionalProperties":false,"properties":{"text":{"type":)"
      R"("string"}}}},{"capabilityId":"notes.create","goalId":"g1","argumentsSchema":{"type":)"
      R"("object","required":["title"],"properties":{"title":{"type":"string"}}}}],)"
      R"("outputSchema":)" + kOutputSchema + R"(,"instructions":)" + kInstructions +
      R"(,"trustedArgumentContext":[]})";
  EXPECT_EQ(foundation::write_compact_json(*contract), expected);
}

TEST(WorkflowProposalContractTest, RefusesAbsentCapabilitiesAndUnboundGoals) {
  routing::TurnExecutionContext context = three_capability_context();
  context.capability_ids = {"files.read", "files.write", "notes.create"};
  const auto absent =
      workflow_proposal_contract_inner(context, testing::workflow_manifest(), nullptr);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "workflow capability is absent from the manifest: files.write");

  context = three_capability_context();
  context.decision.normalized_goals.clear();
  const auto unbound =
      workflow_proposal_contract_inner(context, testing::workflow_manifest(), nullptr);
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error().kind, WorkflowCompileErrorKind::GoalBindingMissing);
  EXPECT_EQ(unbound.error().message(), "the accepted workflow capability has no goal binding");

  context.capability_ids.clear();
  const auto empty =
      workflow_proposal_contract_inner(context, testing::workflow_manifest(), nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["acceptedCapabilities"], Json::array());
}

// A remote registry with one connected connector offering one read operation.
class OneConnectorRegistry final : public tp::RemoteRegistryPort {
 public:
  foundation::Result<std::vector<tp::RemoteConnectionSummary>> list_connections() override {
    return std::vector<tp::RemoteConnectionSummary>{
        {"connection_1", tp::RemoteConnectionKind::connector, tp::RemoteConnectionState::connected,
         {tp::RemoteOperationEffect::read}}};
  }
  foundation::Result<std::vector<tp::RemoteOperationSummary>> list_operations(
      std::string_view) override {
    return std::vector<tp::RemoteOperationSummary>{
        {"list_issues", "connectors.issues.list", Json::parse(R"({"type":"object"})"),
         tp::RemoteOperationEffect::read}};
  }
  foundation::Result<std::vector<tp::RemoteChannelDestinationSummary>> list_channel_destinations()
      override {
    return std::vector<tp::RemoteChannelDestinationSummary>{};
  }
  foundation::Result<tp::ResolvedToolProposal> resolve_remote_invocation(
      const tp::RemoteInvocation&) override {
    return foundation::fail("unused", "unused");
  }
  foundation::Result<tp::ResolvedToolProposal> resolve_remote_channel_delivery(
      const tp::RemoteChannelDelivery&) override {
    return foundation::fail("unused", "unused");
  }
};

TEST(WorkflowProposalContractTest, AFailedLookupStandsAsTheStatusObjectInItsPlace) {
  const std::vector<std::string> ids = {"mcp.local.tools.list",
                                        "connector.remote.operation.invoke_read"};
  routing::TurnExecutionContext context = testing::workflow_context(ids);
  routing::CapabilityManifest manifest = routing::testing::manifest_with(ids);
  // No local MCP port is served, so that lookup fails; the remote one answers.
  OneConnectorRegistry remote;
  const TrustedArgumentStore store{nullptr, &remote};
  const auto contract = workflow_proposal_contract_inner(context, manifest, &store);
  ASSERT_TRUE(contract) << contract.error().message();
  const Json& trusted = (*contract)["trustedArgumentContext"];
  ASSERT_EQ(trusted.size(), 2u) << trusted.dump();
  EXPECT_EQ(trusted[0], Json::parse(R"({"sourceType":"native_configuration_status",)"
                                    R"("status":"external_configuration_required"})"));
  EXPECT_EQ(trusted[1]["sourceType"], "configured_remote_catalog");

  // A store whose ports nobody serves yet: a lookup that needs one fails the same way, one that
  // concerns no accepted capability adds nothing.
  const TrustedArgumentStore unserved;
  const auto without_ports = workflow_proposal_contract_inner(
      testing::workflow_context({"mcp.local.tools.list"}),
      routing::testing::manifest_with({"mcp.local.tools.list"}), &unserved);
  ASSERT_TRUE(without_ports);
  EXPECT_EQ((*without_ports)["trustedArgumentContext"].size(), 1u);
  EXPECT_EQ((*without_ports)["trustedArgumentContext"][0]["sourceType"],
            "native_configuration_status");
  const auto unconcerned = workflow_proposal_contract_inner(
      three_capability_context(), testing::workflow_manifest(), &unserved);
  ASSERT_TRUE(unconcerned);
  EXPECT_EQ((*unconcerned)["trustedArgumentContext"], Json::array());
}

}  // namespace
}  // namespace vask::workflow::compiler
