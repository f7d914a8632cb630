// The contract's bytes against a golden written independently of this code
// (golden/write_tool_proposal_contract.py) and its digest as sha256sum computed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "routing/routing_fixtures.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::tool_proposals {
namespace {

std::string tool_proposal_golden(const std::string& name) {
  std::ifstream in(std::filesystem::path(VASK_TOOL_PROPOSAL_GOLDEN_DIR) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

foundation::Json schema_json(const char* text) { return foundation::read_json(text).value(); }

routing::CapabilityDescriptor golden_descriptor(const std::string& id,
                                                const std::string& description,
                                                const char* arguments, const char* result) {
  routing::CapabilityDescriptor d = routing::testing::descriptor(id);
  d.router_description = description;
  d.downstream_model_schema = schema_json(arguments);
  d.output_schema = schema_json(result);
  return d;
}

TEST(ToolProposalContractGolden, BytesAndDigestMatchTheIndependentlyWrittenContract) {
  routing::CapabilityManifest manifest = routing::CapabilityManifest::create("v1").value();
  ASSERT_TRUE(manifest.register_capability(golden_descriptor(
      "apple.shortcuts.run", "Runs a named shortcut",
      R"({"type":"object","additionalProperties":false,"required":["shortcutName"],)"
      R"("properties":{"shortcutName":{"type":"string","minLength":1}}})",
      R"({"type":"object","properties":{"ran":{"type":"boolean"}}})")));
  ASSERT_TRUE(manifest.register_capability(golden_descriptor(
      "web.public.retrieve", "Searches the public web",
      R"({"type":"object","required":["schemaVersion","query","maxResults"],"properties":)"
      R"({"schemaVersion":{"const":2},"query":{"type":"string"},)"
      R"("maxResults":{"type":"integer","minimum":1,"maximum":10}}})",
      R"({"type":"object","required":["results"],"properties":{"results":{"type":"array"}}})")));

  const std::string request =
      "Run my \"Morning\" shortcut, then find caf\u00e9 hours \u2014 \\ both";
  routing::TurnExecutionContext context;
  context.original_user_request = request;
  context.decision = routing::testing::valid_decision(request);
  context.decision.turn_id = "turn-golden";
  context.decision.normalized_goals = {{"g1", "run the Morning shortcut", {}},
                                       {"g2", "find caf\u00e9 opening hours", {}}};
  context.required_context = {
      {"trusted-facts:v1", R"({"facts":[{"factId":"fact-b","value":1},{"factId":"fact-a"}]})",
       ""}};
  context.capability_ids = {"apple.shortcuts.run", "web.public.retrieve"};

  const foundation::ManualClock clock(1772366400000);  // 2026-03-01T12:00:00Z
  auto contract = tool_proposal_contract(context, manifest, clock);
  ASSERT_TRUE(contract) << contract.error().debug_rendering();

  const std::string bytes = foundation::write_compact_json(*contract);
  EXPECT_EQ(bytes, tool_proposal_golden("tool_proposal_contract.json"));
  EXPECT_EQ(foundation::sha256_hex(bytes),
            tool_proposal_golden("tool_proposal_contract.json.sha256").substr(0, 64));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
