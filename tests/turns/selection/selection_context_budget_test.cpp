#include "turns/selection/selection_context_budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using routing::RoutingTarget;

system_hardware::SystemHardwareProfile profile_with(std::uint32_t context, std::uint32_t tool,
                                                    std::uint32_t answer) {
  system_hardware::SystemHardwareProfile profile;
  profile.local_budgets = {context, tool, answer, 0};
  return profile;
}

TEST(SelectionTokenLimits, FollowTheModelTheMachineAndTheTags) {
  struct Case {
    const char* name;
    RoutingTarget model;
    system_hardware::SystemHardwareProfile profile;
    bool built_in_tag;
    std::uint32_t context;
    std::uint32_t output;
  };
  const std::vector<Case> cases = {
      {"cloud ignores the machine", RoutingTarget::configured_cloud, profile_with(4096, 1, 1),
       true, 32768, 8192},
      {"small context raised to the floor", RoutingTarget::active_on_device,
       profile_with(2048, 1024, 1024), false, 10240, 1024},
      {"8192 raised to the floor", RoutingTarget::active_on_device,
       profile_with(8192, 2048, 2048), false, 10240, 2048},
      {"large context lowered", RoutingTarget::active_on_device, profile_with(65536, 2048, 4096),
       false, 32768, 4096},
      {"answer output capped", RoutingTarget::active_on_device, profile_with(16384, 2048, 6000),
       false, 16384, 4096},
      {"built-in tag: tool output", RoutingTarget::active_on_device,
       profile_with(16384, 2048, 6000), true, 16384, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto limits = selection_token_limits(c.model, c.profile, c.built_in_tag);
    EXPECT_EQ(limits.context_tokens, c.context);
    EXPECT_EQ(limits.max_output_tokens, c.output);
  }
}

TEST(SelectionContractByteBudget, ThreeBytesPerTokenLessTheTaskAndSaturates) {
  EXPECT_EQ(selection_contract_byte_budget({32768, 8192}, ""), 72960U);
  EXPECT_EQ(selection_contract_byte_budget({32768, 8192}, "task text"), 72951U);
  EXPECT_EQ(selection_contract_byte_budget({4096, 4000}, ""), 0U);
  EXPECT_EQ(selection_contract_byte_budget({4096, 8192}, ""), 0U);
  EXPECT_EQ(selection_contract_byte_budget({4096, 1024}, std::string(9000, 'x')), 0U);
}

Json message(const std::string& text) { return Json{{"role", "user"}, {"content", text}}; }

Json fact(const std::string& id, const std::string& type, std::size_t padding) {
  return Json{{"factId", id}, {"value", {{"type", type}, {"text", std::string(padding, 'f')}}}};
}

Json contract_with(std::vector<Json> conversation, std::vector<Json> facts) {
  Json contract = Json::object();
  contract["contract"] = "selection-1";
  contract["recentConversation"] = std::move(conversation);
  contract["trustedFacts"] = std::move(facts);
  contract["instructions"] = "choose";
  return contract;
}

std::size_t size_of(const Json& value) { return foundation::write_compact_json(value).size(); }

std::vector<std::string> fact_ids(const Json& contract) {
  std::vector<std::string> ids;
  for (const Json& f : contract["trustedFacts"]) ids.push_back(f["factId"]);
  return ids;
}

TEST(BoundSelectionContract, DropsOldestMessagesDownToOne) {
  const Json a = message(std::string(100, 'a')), b = message(std::string(100, 'b'));
  Json contract = contract_with({a, b}, {});
  const std::size_t budget = size_of(contract_with({b}, {}));
  ASSERT_TRUE(bound_capability_selection_contract(contract, budget, "t").has_value());
  EXPECT_EQ(contract["recentConversation"], Json::array({b}));

  Json tight = contract_with({a, b}, {});
  const auto failed = bound_capability_selection_contract(tight, budget - 1, "t");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "turn_capability_selection_context_too_large");
  EXPECT_EQ(failed.error().stage, "routing");
  EXPECT_EQ(failed.error().diagnostic,
            "the selector contract requires " + std::to_string(budget) +
                " bytes but the local context permits " + std::to_string(budget - 1));
}

TEST(BoundSelectionContract, FactsJoinInOrderWhileTheyFit) {
  const Json m = message("hello");
  const Json big = fact("big", "user_statement", 400), small = fact("small", "user_statement", 10);
  Json contract = contract_with({m}, {fact("first", "user_statement", 10), big, small});
  const std::size_t budget = size_of(contract_with({m}, {fact("first", "user_statement", 10),
                                                         small})) + 50;
  const auto kept = bound_capability_selection_contract(contract, budget, "t");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, 2U);
  EXPECT_EQ(fact_ids(contract), (std::vector<std::string>{"first", "small"}));
  EXPECT_EQ(contract["recentConversation"], Json::array({m}));
}

TEST(BoundSelectionContract, EvidenceMayEmptyTheConversationOrIsLeftOut) {
  const Json m1 = message(std::string(200, '1')), m2 = message(std::string(200, '2'));
  const Json evidence = fact("ev", "public_result_evidence", 300);
  const std::size_t with_one = size_of(contract_with({m2}, {}));
  const std::size_t evidence_alone = size_of(contract_with({}, {evidence}));
  ASSERT_GT(evidence_alone, with_one);

  // Fits only once every message is gone.
  Json contract = contract_with({m1, m2}, {evidence});
  auto kept = bound_capability_selection_contract(contract, evidence_alone, "t");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, 1U);
  EXPECT_EQ(contract["recentConversation"], Json::array());

  // Does not fit even then: the conversation comes back and the fact stays out.
  contract = contract_with({m1, m2}, {evidence});
  kept = bound_capability_selection_contract(contract, evidence_alone - 1, "t");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, 0U);
  EXPECT_EQ(contract["recentConversation"], Json::array({m2}));

  // A fact that is not evidence never pushes messages out.
  contract = contract_with({m1, m2}, {fact("plain", "user_statement", 300)});
  kept = bound_capability_selection_contract(contract, evidence_alone, "t");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, 0U);
  EXPECT_EQ(contract["recentConversation"], Json::array({m2}));
}

TEST(BoundSelectionContract, MalformedContractsAreRefused) {
  struct Case {
    Json contract;
    std::size_t budget;
    const char* message;
  };
  Json no_facts = contract_with({message("x")}, {});
  no_facts["trustedFacts"] = "none";
  Json no_conversation = contract_with({}, {});
  no_conversation["recentConversation"] = "none";
  const std::vector<Case> cases = {
      {no_facts, 100000, "the selector contract has no trusted fact array"},
      {no_conversation, 10, "the selector contract has no conversation array"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.message);
    const auto result = bound_capability_selection_contract(c.contract, c.budget, "t");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "turn_capability_selection_context_too_large");
    EXPECT_EQ(result.error().diagnostic, c.message);
  }
  // Without conversation the contract still passes when it fits.
  EXPECT_TRUE(bound_capability_selection_contract(no_conversation, 100000, "t").has_value());
}

TEST(ExplicitTagContractBudget, ExactlyAtTheBudgetPasses) {
  const Json contract = contract_with({message(std::string(500, 'x'))}, {});
  const std::size_t size = size_of(contract);
  EXPECT_TRUE(check_explicit_tag_contract_budget(contract, size, "t").has_value());
  const auto over = check_explicit_tag_contract_budget(contract, size - 1, "t");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code, "turn_capability_selection_context_too_large");
  EXPECT_EQ(over.error().diagnostic,
            "the capability-scoped explicit-tag contract exceeds the active model context budget");
}

TEST(LocalCompactContractBudget, OwnSizePlusRoomForTheLastThreeMessages) {
  std::vector<Json> messages;
  for (char c : std::string("abcd")) messages.push_back(message(std::string(1000, c)));
  const Json contract = contract_with(messages, {fact("f", "user_statement", 5000)});
  const std::size_t own = size_of(contract_with({}, {}));
  const std::size_t recent = 3 * (size_of(messages[0]) + 1);
  EXPECT_EQ(local_compact_contract_budget(1000000, contract), own + recent);
  EXPECT_EQ(local_compact_contract_budget(100, contract), 100U);

  const Json short_talk = contract_with({message("hi")}, {});
  EXPECT_EQ(local_compact_contract_budget(1000000, short_talk), own + 1600);
  Json no_conversation = contract_with({}, {});
  no_conversation["recentConversation"] = "none";
  EXPECT_EQ(local_compact_contract_budget(1000000, no_conversation), own + 1600);
}

TEST(SelectionPlanningContext, DigestsSectionsAndListsModCapabilities) {
  Json contract = contract_with({message("hi")}, {fact("f", "user_statement", 3)});
  contract["nativeRouteTools"] = Json::array(
      {Json{{"capabilityId", "mods.state.replace"}}, Json{{"capabilityId", "files.read"}},
       Json{{"capabilityId", "mods.asset.read"}}});
  const Json object = selection_planning_context(
      contract, {"the task", "the request", 4, 1, 9000, 2048});

  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "contractId", "taskSha256", "originalUserRequestSha256",
                      "recentConversationSha256", "personalContextSha256", "trustedFactsSha256",
                      "privateProjectDocumentContextSha256", "nativeRouteToolsSha256",
                      "publicRetrievalToolsSha256", "instructionsSha256", "outputSchemaSha256",
                      "availableTrustedFactCount", "projectedTrustedFactCount",
                      "presentedModCapabilities", "contractBytes", "contractByteBudget",
                      "maxOutputTokens"}));
  EXPECT_EQ(object["contractId"], "selection-1");
  EXPECT_EQ(object["taskSha256"], foundation::sha256_hex("the task"));
  EXPECT_EQ(object["originalUserRequestSha256"], foundation::sha256_hex("the request"));
  EXPECT_EQ(object["trustedFactsSha256"],
            foundation::sha256_hex(foundation::write_compact_json(contract["trustedFacts"])));
  EXPECT_EQ(object["instructionsSha256"], foundation::sha256_hex("\"choose\""));
  EXPECT_TRUE(object["personalContextSha256"].is_null());
  EXPECT_TRUE(object["outputSchemaSha256"].is_null());
  EXPECT_EQ(object["presentedModCapabilities"],
            Json::array({"mods.state.replace", "mods.asset.read"}));
  EXPECT_EQ(object["contractBytes"], size_of(contract));
  EXPECT_EQ(object["availableTrustedFactCount"], 4);
  EXPECT_EQ(object["projectedTrustedFactCount"], 1);
  EXPECT_EQ(object["contractByteBudget"], 9000);
  EXPECT_EQ(object["maxOutputTokens"], 2048);

  contract.erase("contract");
  contract.erase("nativeRouteTools");
  const Json bare = selection_planning_context(contract, {});
  EXPECT_TRUE(bare["contractId"].is_null());
  EXPECT_EQ(bare["presentedModCapabilities"], Json::array());
}

}  // namespace
}  // namespace vask::turns::selection
