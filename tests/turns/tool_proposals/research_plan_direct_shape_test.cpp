#include "turns/tool_proposals/research_plan_direct_shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using Ids = std::vector<std::string>;

const Ids kResearchOnly = {"web.public.research", "app.settings.open", "computer.observe",
                           "system.runtime_status", "app.macos.list"};

std::string repaired(std::string_view candidate_text, const Ids& accepted = kResearchOnly) {
  foundation::Json candidate = foundation::read_json(candidate_text).value();
  const ToolProposalStatus status =
      normalize_unambiguous_direct_research_plan_shape(candidate, accepted);
  if (!status) return std::string(status.error().diagnostic_code());
  return foundation::write_compact_json(candidate);
}

TEST(DirectResearchPlanShapeTest, RewritesOnlyTheUnambiguousShapes) {
  struct Case {
    const char* candidate;
    const char* expected;  // nullptr: unchanged
  };
  const Case cases[] = {
      {R"({"proposals":[{"plan":{"objective":"o"}}]})",
       R"({"proposals":[{"capabilityId":"web.public.research","arguments":{"plan":)"
       R"({"objective":"o"}}}]})"},
      {R"({"turnId":"t","proposals":[{"researchPlan":{"objective":"o"}}]})",
       R"({"turnId":"t","proposals":[{"capabilityId":"web.public.research","arguments":{"plan":)"
       R"({"objective":"o"}}}]})"},
      {R"({"proposals":[{"plan":{},"researchPlan":{}}]})", "invalid_output"},
      // The non-object plan is dropped; the proposal stays without a capability.
      {R"({"proposals":[{"plan":"text"}]})", R"({"proposals":[{}]})"},
      {R"({"proposals":[{"plan":{},"note":1}]})", nullptr},
      {R"({"proposals":[{"capabilityId":"x","plan":{}}]})", nullptr},
      {R"({"proposals":[{"plan":{}}],"note":"n"})", nullptr},
      {R"({"proposals":[{"plan":{}},{"plan":{}}]})", nullptr},
      {R"({"proposals":{"plan":{}}})", nullptr},
      {R"({"proposals":[{"arguments":"text","plan":{}}]})", nullptr},
      {R"([{"plan":{}}])", nullptr},
      // Arguments that wrap a plan, with members repeating the plan or its single proposition.
      {R"({"proposals":[{"type":"object","objective":"o","claim":"c",)"
       R"("arguments":{"plan":{"objective":"o","propositions":[{"claim":"c"}]}}}]})",
       R"({"proposals":[{"arguments":{"plan":{"objective":"o","propositions":[{"claim":"c"}]}},)"
       R"("capabilityId":"web.public.research"}]})"},
      {R"({"proposals":[{"objective":"other","arguments":{"plan":{"objective":"o"}}}]})", nullptr},
      {R"({"proposals":[{"type":"array","arguments":{"plan":{"objective":"o"}}}]})", nullptr},
      {R"({"proposals":[{"arguments":{"mode":"m"}}]})", nullptr},
      {R"({"proposals":[{"arguments":{"plan":{},"researchPlan":{}}}]})", "invalid_arguments"},
      {R"({"proposals":[{"arguments":{"plan":[]}}]})", "invalid_arguments"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repaired(c.candidate), c.expected ? c.expected : c.candidate) << c.candidate;
  }
}

TEST(DirectResearchPlanShapeTest, ActsOnlyWhenResearchIsTheOneActionableCapability) {
  const char* candidate = R"({"proposals":[{"plan":{"objective":"o"}}]})";
  for (const Ids& accepted : {Ids{"web.public.research", "web.public.retrieve"},
                              Ids{"web.public.retrieve"}, Ids{}, Ids{"Web.public.research"}}) {
    EXPECT_EQ(repaired(candidate, accepted), candidate);
  }
  EXPECT_NE(repaired(candidate, {"web.public.research"}), candidate);
}

}  // namespace
}  // namespace vask::turns::tool_proposals
