#include "turns/tool_proposals/local_mcp_contract_binding.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/clock.hpp"
#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json read_contract() {
  const foundation::ManualClock clock(0);
  return tool_proposal_contract(testing::turn_context({"mcp.local.tool.invoke_read"}),
                                testing::manifest_of({"mcp.local.tool.invoke_read"}), clock)
      .value();
}

Json catalog_with(std::string_view entries) {
  return foundation::read_json(R"({"sourceType":"configured_local_mcp_catalog","tools":)" +
                               std::string(entries) + "}")
      .value();
}

TEST(LocalMcpContractBindingTest, BindsTheCatalogueIntoEntryAndAlternative) {
  Json contract = read_contract();
  ASSERT_TRUE(bind_trusted_local_mcp_tool_contract(
      contract, catalog_with(R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[
          {"name":"read_file","argumentsSchema":{"type":"object"},"description":"Reads"},
          {"name":"stat","argumentsSchema":{}}]}])")));
  const Json& bound = contract["tools"][0]["argumentsSchema"];
  EXPECT_EQ(bound["type"], "object");
  ASSERT_EQ(bound["oneOf"].size(), 2U);
  EXPECT_EQ(bound["oneOf"][0]["properties"]["toolName"],
            Json({{"const", "read_file"}, {"description", "Reads"}}));
  EXPECT_EQ(bound["oneOf"][1]["properties"]["toolName"]["description"], "Configured local tool");
  EXPECT_EQ(contract["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0]["properties"]
                    ["arguments"],
            bound);
  EXPECT_EQ(contract["instructions"].size(), 23U);

  Json single = read_contract();
  ASSERT_TRUE(bind_trusted_local_mcp_tool_contract(
      single, catalog_with(R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[
          {"name":"read_file","argumentsSchema":{}}]}])")));
  EXPECT_FALSE(single["tools"][0]["argumentsSchema"].contains("oneOf"));
  EXPECT_EQ(single["tools"][0]["argumentsSchema"]["required"],
            Json::array({"toolName", "toolArguments"}));
}

TEST(LocalMcpContractBindingTest, RefusesCataloguesOfTheWrongShape) {
  const std::string long_name(257, 'n');
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[]}])", "invalid_arguments"},
      {R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[{"name":"","argumentsSchema":{}}]}])",
       "invalid_arguments"},
      {R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[{"name":")" + long_name +
           R"(","argumentsSchema":{}}]}])",
       "invalid_arguments"},
      {R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[{"name":"a","argumentsSchema":{}},{"name":"a","argumentsSchema":{}}]}])",
       "invalid_arguments"},
      {R"([{"capabilityId":"mcp.local.tool.invoke_read","tools":[{"name":"a","argumentsSchema":[]}]}])",
       "invalid_arguments"},
      {R"([{"capabilityId":"shell","tools":[]}])", "invalid_arguments"},
      {R"([{"capabilityId":"mcp.local.tool.invoke_mutation","tools":[{"name":"a","argumentsSchema":{}}]}])",
       "capability_not_accepted"},
  };
  for (const auto& [entries, code] : cases) {
    Json contract = read_contract();
    const auto bound = bind_trusted_local_mcp_tool_contract(contract, catalog_with(entries));
    ASSERT_FALSE(bound) << entries;
    EXPECT_EQ(bound.error().diagnostic_code(), code) << entries;
  }
  Json contract = read_contract();
  EXPECT_FALSE(bind_trusted_local_mcp_tool_contract(
      contract, foundation::read_json(R"({"sourceType":"model","tools":[]})").value()));
  Json listing_only = read_contract();
  ASSERT_TRUE(bind_trusted_local_mcp_tool_contract(
      listing_only, catalog_with(R"([{"capabilityId":"mcp.local.tools.list"}])")));
  EXPECT_EQ(listing_only["instructions"].size(), 23U);
}

}  // namespace
}  // namespace vask::turns::tool_proposals
