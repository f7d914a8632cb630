#include "turns/tool_proposals/tool_proposal_contract.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/clock.hpp"
#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using testing::manifest_of;
using testing::turn_context;

// 2026-12-17T23:59:59Z, one second before midnight.
constexpr std::int64_t kLastSecondOfDay = 1797551999000;

const std::vector<std::string> kAll = {"files.read", "app.settings.open", "web.public.research",
                                       "web.public.retrieve", "apple.notes.read"};

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : object.items()) keys.push_back(key);
  return keys;
}

Json contract_for(const routing::TurnExecutionContext& context, std::int64_t now = kLastSecondOfDay) {
  const foundation::ManualClock clock(now);
  auto contract = tool_proposal_contract(context, manifest_of(kAll), clock);
  EXPECT_TRUE(contract) << contract.error().debug_rendering();
  return contract.value_or(Json());
}

std::vector<std::string> tool_ids(const Json& contract) {
  std::vector<std::string> ids;
  for (const Json& tool : contract.at("tools")) ids.push_back(tool.at("capabilityId"));
  return ids;
}

TEST(ToolProposalContractTest, MembersInOrderDatedByTheClock) {
  const Json contract = contract_for(turn_context({"web.public.retrieve"}));
  EXPECT_EQ(keys_of(contract),
            (std::vector<std::string>{"contract", "modelToolContractSchemaVersion",
                                      "schemaVersion", "turnId", "originalUserRequest",
                                      "currentDateUtc", "acceptedGoals", "tools", "outputSchema",
                                      "instructions", "exampleOutput"}));
  EXPECT_EQ(contract.at("contract"), "vask.model_tool_contract.v1");
  EXPECT_EQ(contract.at("currentDateUtc"), "2026-12-17");
  EXPECT_EQ(contract.at("acceptedGoals"),
            foundation::read_json(R"([{"goalId":"g1","summary":"current user request"}])").value());
  EXPECT_EQ(contract.at("instructions").size(), 22U);
  EXPECT_EQ(contract_for(turn_context({"web.public.retrieve"}), kLastSecondOfDay + 1000)
                .at("currentDateUtc"),
            "2026-12-18");
  EXPECT_EQ(contract_for(turn_context({"web.public.retrieve"})), contract);

  const Json& tool = contract.at("tools").at(0);
  EXPECT_EQ(keys_of(tool),
            (std::vector<std::string>{"capabilityId", "description", "argumentsSchema",
                                      "resultSchema", "resultSchemaSha256",
                                      "resultEvidenceSchema", "sideEffectClass",
                                      "repairableBeforeExecution", "maximumCalls",
                                      "compositionRole", "validationErrorShape",
                                      "requiredEvidenceFields", "exampleArguments"}));
}

TEST(ToolProposalContractTest, ToolsAreTheCapabilitiesThatNeedAProposal) {
  const Json contract = contract_for(turn_context({"app.settings.open", "files.read"}));
  EXPECT_EQ(tool_ids(contract), std::vector<std::string>{"files.read"});
  const Json& proposals = contract.at("outputSchema").at("properties").at("proposals");
  EXPECT_EQ(proposals.at("minItems"), 1);
  EXPECT_EQ(proposals.at("maxItems"), 1);
  EXPECT_EQ(proposals.at("items").at("oneOf").size(), 1U);
  EXPECT_EQ(proposals.at("items").at("oneOf").at(0).at("properties").at("capabilityId"),
            Json({{"const", "files.read"}}));
  // files.read has no example arguments, so there is no example answer.
  EXPECT_FALSE(contract.contains("exampleOutput"));

  const Json empty = contract_for(turn_context({}));
  EXPECT_EQ(empty.at("tools"), Json::array());
  EXPECT_EQ(empty.at("exampleOutput"), Json({{"proposals", Json::array()}}));
  EXPECT_EQ(empty.at("outputSchema").at("properties").at("proposals").at("maxItems"), 0);
}

TEST(ToolProposalContractTest, CompositionRolesAndSideEffectClasses) {
  const Json with_source = contract_for(turn_context({"web.public.research", "files.read"}));
  EXPECT_EQ(with_source.at("tools").at(0).at("compositionRole"), "source");
  EXPECT_EQ(with_source.at("tools").at(1).at("compositionRole"), "primary");
  EXPECT_EQ(contract_for(turn_context({"files.read"})).at("tools").at(0).at("compositionRole"),
            "single");

  const std::pair<const char*, const char*> classes[] = {
      {"apple.notes.read", "private_read"},
      {"apple.notes.create", "native_effect"},
      {"web.public.research", "public_read"},
      {"deliverables.export_financial_xlsx", "local_reversible_artifact"},
      {"Apple.notes.read", "native_effect"},
  };
  for (const auto& [id, side_effect] : classes) {
    EXPECT_EQ(model_tool_side_effect_class(id), side_effect) << id;
  }
  for (const char* id : {"app.settings.open", "computer.observe", "app.macos.list",
                         "system.runtime_status"}) {
    EXPECT_FALSE(capability_requires_tool_proposal(id)) << id;
  }
  EXPECT_TRUE(capability_requires_tool_proposal("files.read"));
}

TEST(ToolProposalContractTest, TrustedFactsBindTheResearchSchema) {
  routing::TurnExecutionContext context = turn_context({"web.public.research"});
  context.required_context = {
      {"other", "{}", ""},
      {"trusted-facts:v1",
       R"({"facts":[{"factId":"b"},{"factId":"a"},{"factId":"b"},{"factId":7}]})", ""},
      {"trusted-facts:v1", R"({"facts":[{"factId":"z"}]})", ""}};
  const Json contract = contract_for(context);
  EXPECT_EQ(contract.at("trustedFacts").size(), 4U);
  const Json& refs = contract.at("tools").at(0).at("argumentsSchema").at(
      Json::json_pointer("/properties/plan/properties/propositions/items/properties/"
                         "trustedFactRefs"));
  EXPECT_EQ(refs.at("maxItems"), 2);
  EXPECT_EQ(refs.at("items").at("enum"), Json::array({"a", "b"}));

  context.required_context = {{"trusted-facts:v1", "not json", ""}};
  const Json without = contract_for(context);
  EXPECT_FALSE(without.contains("trustedFacts"));
  const Json& bare = without.at("tools").at(0).at("argumentsSchema").at(
      Json::json_pointer("/properties/plan/properties/propositions/items/properties/"
                         "trustedFactRefs"));
  EXPECT_EQ(bare.at("maxItems"), 0);
  EXPECT_FALSE(bare.at("items").contains("enum"));

  Json unrelated = Json::object();
  EXPECT_EQ(bind_research_trusted_fact_reference_schema(unrelated, {"a"}),
            std::unexpected(ToolProposalError::invalid_arguments()));
}

TEST(ToolProposalContractTest, ResultSchemaDigestAndUnknownCapability) {
  routing::CapabilityDescriptor descriptor = routing::testing::descriptor("files.read");
  descriptor.output_schema = Json::object({{"type", "object"}});
  routing::CapabilityManifest manifest = routing::CapabilityManifest::create("v1").value();
  ASSERT_TRUE(manifest.register_capability(descriptor));
  const foundation::ManualClock clock(kLastSecondOfDay);
  const auto contract = tool_proposal_contract(turn_context({"files.read"}), manifest, clock);
  ASSERT_TRUE(contract);
  // sha256sum of the 17 bytes {"type":"object"}.
  EXPECT_EQ(contract->at("tools").at(0).at("resultSchemaSha256"),
            "a2c799262a3ce3c19ef5cdd983bf3d12b43ab3c426227091b909dcb7054738c0");
  EXPECT_EQ(tool_proposal_contract(turn_context({"mail.send"}), manifest, clock),
            std::unexpected(ToolProposalError::capability_unavailable("mail.send")));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
