#include "turns/tool_proposals/shell_web_resolution_ports.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

ToolProposalResult<ResolvedToolProposal> resolve(std::string id, std::string_view arguments) {
  CapabilityFamilyPorts ports;
  ports.connect(CapabilityFamily::public_web,
                public_web_family(std::make_shared<ProductPublicWebPort>()));
  ports.connect(CapabilityFamily::browser_navigation,
                browser_navigation_family(std::make_shared<ProductVisibleBrowserNavigationPort>()));
  ToolProposalResolutionContext context;
  context.turn_id = "t-1";
  context.proposed_action_id = "action-0";
  context.idempotency_key = "t-1/action-0";
  context.artifact_state_root = "/state";
  return resolve_tool_proposal_for_turn_inner(
      {std::move(id), foundation::read_json(arguments).value()}, context, ports);
}

std::string outcome(const ToolProposalResult<ResolvedToolProposal>& result) {
  return result ? "ok" : std::string(result.error().diagnostic_code());
}

TEST(ProductWebPortsTest, ResolveThroughTheWebCapabilities) {
  const std::string plan =
      R"({"plan":{"schemaVersion":1,"planId":"p","propositions":[{"propositionId":"p1",)"
      R"("obligationKind":"attribute","claim":"c","required":true,)"
      R"("freshness":{"asOfDate":null,"maximumAgeDays":30},"geography":null,"timeframe":null,)"
      R"("sourceRequirement":{"minimumIndependentDomains":1,"minimumEvidenceRecords":1},)"
      R"("trustedFactRefs":[],"subjectId":null,"dimensionId":null,"observedValue":null}],)"
      R"("queries":[{"queryId":"q1","query":"museum hours","propositionIds":["p1"]}],)"
      R"("limits":{"maxResultsPerQuery":5,"maxPageBytes":4096,"maxDomains":2,"maxRetries":0,)"
      R"("totalTimeMs":20000}}})";
  const struct {
    std::string id;
    std::string arguments;
    std::string code;
  } cases[] = {
      {"web.public.retrieve", R"({"query":"museum hours","maxResults":3})", "ok"},
      {"web.public.retrieve", R"({"query":"museum hours","maxResults":9})", "resolution_failed"},
      {"web.public.retrieve", R"({"query":"museum hours\t"})", "resolution_failed"},
      {"web.public.research", plan, "ok"},
      {"web.public.research", R"({"plan":{"planId":"p"}})", "invalid_arguments"},
      {"browser.visible.navigate", R"({"url":"https://museum.example/hours"})", "ok"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve(c.id, c.arguments);
    EXPECT_EQ(outcome(resolved), c.code) << c.id << " " << c.arguments;
    if (!resolved) continue;
    EXPECT_EQ(resolved->arguments.capability_id, c.id);
    EXPECT_EQ(resolved->effect.origin_turn_id, "t-1");
    EXPECT_EQ(resolved->effect.idempotency_key, "t-1/action-0");
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
