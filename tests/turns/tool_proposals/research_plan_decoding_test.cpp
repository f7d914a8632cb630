#include "turns/tool_proposals/research_plan_decoding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/research_plan_shape.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr const char* kAsOf = "2025-01-31";

Json plan_json(std::string_view text) { return foundation::read_json(text).value(); }

std::string prepared_text(std::string_view arguments) {
  const auto prepared = prepare_research_plan_json(plan_json(arguments), kAsOf);
  return prepared ? foundation::write_compact_json(prepared->plan)
                  : std::string(prepared.error().diagnostic_code());
}

// One compact proposition with `members` spliced in after its required members.
std::string proposition(std::string_view members = "") {
  return std::string(R"({"key":"p1","obligationKind":"measure","claim":"c","required":true,)") +
         R"("minIndependentDomains":1,"minEvidenceRecords":2)" + std::string(members) + "}";
}

std::string compact_plan(
    std::string_view mode_members, std::string_view proposition_text,
    std::string_view queries = R"([{"text":"rent","propositionKeys":["p1"]}])") {
  return std::string(R"({"objective":"  Compare rents ",)") + std::string(mode_members) +
         R"(,"propositions":[)" + std::string(proposition_text) + R"(],"queries":)" +
         std::string(queries) + "}";
}

TEST(ResearchAsOfDateTest, IsTheUtcDayOfTheClock) {
  const foundation::ManualClock clock(1738367999999);
  EXPECT_EQ(research_as_of_date(clock.now_unix_ms()), "2025-01-31");
  EXPECT_EQ(research_as_of_date(1738281600000), "2025-01-31");
  EXPECT_EQ(research_as_of_date(1738281600000 - 1), "2025-01-30");
  EXPECT_EQ(research_as_of_date(0), "1970-01-01");
  EXPECT_EQ(research_as_of_date(-1), "1969-12-31");
}

TEST(ResearchPlanDecodingTest, CompactPlanExpandsToTheFullPlan) {
  const foundation::ManualClock clock(1738367999999);
  const std::string arguments = compact_plan(
      R"("mode":"evidence_synthesis","requestedCandidateCount":null,"comparisonPolicy":null)",
      proposition(R"(,"maximumAgeDays":null,"geography":null,"timeframe":null,)"
                  R"("trustedFactRefs":[],"subjectId":null,"dimensionId":null)"));
  const auto prepared = prepare_research_plan_json(plan_json(R"({"plan":)" + arguments + "}"),
                                                   research_as_of_date(clock.now_unix_ms()));
  ASSERT_TRUE(prepared) << prepared.error().debug_rendering();
  EXPECT_EQ(
      foundation::write_compact_json(prepared->plan),
      R"({"schemaVersion":1,"planId":"research_70020f7a6ec91c12009f02ca9d3d1518","candidates":[],)"
      R"("requestedCandidateCount":null,"selectionMode":null,"comparisonPolicy":null,)"
      R"("propositions":[{"propositionId":"p1","obligationKind":"measure","claim":"c",)"
      R"("required":true,"freshness":{"asOfDate":"2025-01-31","maximumAgeDays":null},)"
      R"("geography":null,"timeframe":null,"sourceRequirement":{"minimumIndependentDomains":1,)"
      R"("minimumEvidenceRecords":2},"trustedFactRefs":[],"subjectId":null,"dimensionId":null,)"
      R"("observedValue":null}],"queries":[{"queryId":"q_001","query":"rent",)"
      R"("propositionIds":["p1"]}],"limits":{"maxResultsPerQuery":5,"maxPageBytes":262144,)"
      R"("maxDomains":20,"maxRetries":1,"totalTimeMs":120000}})");
  // Absent optional members read as their defaults, and wrappers nest to any depth.
  EXPECT_EQ(prepared_text(R"({"plan":{"researchPlan":{"plan":)" +
                          compact_plan(R"("mode":"evidence_synthesis")", proposition()) + "}}}"),
            foundation::write_compact_json(prepared->plan));
}

TEST(ResearchPlanDecodingTest, ModesSetSelectionAndPolicy) {
  const Json qualified = plan_json(prepared_text(compact_plan(
      R"("mode":"qualified_selection","requestedCandidateCount":3,"comparisonPolicy":null)",
      proposition())));
  EXPECT_EQ(qualified["selectionMode"], "qualified_selection_v1");
  EXPECT_EQ(qualified["requestedCandidateCount"], 3);

  const Json verified = plan_json(prepared_text(compact_plan(
      R"("mode":"verified_comparison","requestedCandidateCount":2,)"
      R"("comparisonPolicy":{"rankingTemplateId":"r","roundingRule":"up","direction":"x"})",
      proposition())));
  EXPECT_EQ(verified["selectionMode"], "verified_comparison_v1");
  EXPECT_EQ(foundation::write_compact_json(verified["comparisonPolicy"]),
            R"({"rankingTemplateId":"r","roundingRule":"exact","direction":"x",)"
            R"("schemaVersion":1,"finalTieBreaker":"candidate_id"})");
}

TEST(ResearchPlanDecodingTest, QueriesAreNumberedWithThreeDigits) {
  std::string queries = "[";
  for (int i = 0; i < 12; ++i) {
    queries += std::string(i ? "," : "") + R"({"text":"q","propositionKeys":["p1"]})";
  }
  const Json plan = plan_json(
      prepared_text(compact_plan(R"("mode":"evidence_synthesis")", proposition(), queries + "]")));
  EXPECT_EQ(plan["queries"][0]["queryId"], "q_001");
  EXPECT_EQ(plan["queries"][11]["queryId"], "q_012");
}

TEST(ResearchPlanDecodingTest, PlanIdFollowsTheTrimmedObjectiveAndTheDay) {
  const std::string plan = compact_plan(R"("mode":"evidence_synthesis")", proposition());
  std::string untrimmed = plan;
  untrimmed.replace(untrimmed.find("  Compare rents "), 16, "Compare rents");
  const auto first = prepare_research_plan_json(plan_json(plan), kAsOf).value();
  EXPECT_EQ(first.plan["planId"],
            prepare_research_plan_json(plan_json(untrimmed), kAsOf).value().plan["planId"]);
  EXPECT_NE(first.plan["planId"],
            prepare_research_plan_json(plan_json(plan), "2025-02-01").value().plan["planId"]);
}

TEST(ResearchPlanDecodingTest, FullPlansKeepTheirMembers) {
  EXPECT_EQ(prepared_text(R"({"planId":"x","propositions":[{"trusted_fact_refs":["f"],"a":1},)"
                          R"({"claim":"c"}]})"),
            R"({"planId":"x","propositions":[{"a":1,"trustedFactRefs":["f"]},)"
            R"({"claim":"c","trustedFactRefs":[]}],"schemaVersion":1})");
  EXPECT_EQ(prepared_text(R"({"schema_version":2})"), R"({"schema_version":2})");
}

TEST(ResearchPlanDecodingTest, BrokenPlansNameTheirStage) {
  struct Case {
    std::string arguments;
    const char* stage;
  };
  const std::string valid = proposition();
  const Case cases[] = {
      {R"({"plan":{},"researchPlan":{}})", "plan_wrapper"},
      {R"({"plan":{"objective":"o"},"note":"n"})", "plan_wrapper"},
      {R"({"plan":"text"})", "plan_wrapper"},
      {R"({"plan":{"plan":[]}})", "plan_wrapper"},
      {R"("a plan")", "plan_object"},
      {R"([{"objective":"o"}])", "plan_object"},
      {compact_plan(R"("mode":"evidence_synthesis","requestedCandidateCount":3)", valid),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"evidence_synthesis","comparisonPolicy":{})", valid),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"verified_comparison","requestedCandidateCount":2)", valid),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"verified_comparison","comparisonPolicy":{})", valid),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"qualified_selection","comparisonPolicy":{})", valid),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"ranking")", valid), "compact_plan_expansion"},
      {compact_plan(R"("mode":1)", valid), "compact_plan_expansion"},
      {R"({"objective":" \u3000 ","mode":"evidence_synthesis","propositions":[],"queries":[]})",
       "compact_plan_expansion"},
      {R"({"mode":"evidence_synthesis","propositions":[],"queries":[]})", "compact_plan_expansion"},
      {R"({"objective":"o","mode":"evidence_synthesis","propositions":{},"queries":[]})",
       "compact_plan_expansion"},
      {R"({"objective":"o","mode":"evidence_synthesis","propositions":[],"queries":null})",
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"evidence_synthesis")",
                    R"({"key":"p1","obligationKind":"k","claim":"c","required":true,)"
                    R"("minIndependentDomains":2})"),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"evidence_synthesis")",
                    R"({"key":1,"obligationKind":"k","claim":"c","required":true,)"
                    R"("minIndependentDomains":2,"minEvidenceRecords":3})"),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"evidence_synthesis")", "[]"), "compact_plan_expansion"},
      {compact_plan(R"("mode":"evidence_synthesis")", valid, R"([{"text":"q"}])"),
       "compact_plan_expansion"},
      {compact_plan(R"("mode":"evidence_synthesis")", proposition(R"(,"trustedFactRefs":["f",7])")),
       "trusted_fact_shape"},
      {compact_plan(R"("mode":"evidence_synthesis")", proposition(R"(,"trustedFactRefs":null)")),
       "trusted_fact_shape"},
      {R"({"propositions":[{"trustedFactRefs":[],"trusted_fact_refs":[]}]})", "trusted_fact_shape"},
      {R"({"propositions":{}})", "trusted_fact_shape"},
      {R"({"propositions":["p"]})", "trusted_fact_shape"},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare_research_plan_json(plan_json(c.arguments), kAsOf);
    ASSERT_FALSE(prepared) << c.arguments;
    EXPECT_EQ(prepared.error(), ToolProposalError::invalid_research_plan(c.stage, std::nullopt))
        << c.arguments;
  }
}

TEST(ResearchPlanShapeTest, DescribesNamesKindsAndCountsOnly) {
  std::string propositions;
  for (int i = 0; i < 8; ++i) {
    propositions += std::string(i ? "," : "") +
                    R"({"propositionId":"SECRET-P","claim":"SECRET-C","freshness":{"asOfDate":)"
                    R"("SECRET-D"},"source_requirement":{"minimumEvidenceRecords":2}})";
  }
  const Json plan = plan_json(R"({"planId":"SECRET-ID","propositions":[)" + propositions +
                              R"(],"queries":[{"query":"SECRET-Q","extra":1}],"limits":7})");
  const Json shape = research_plan_shape_signature(plan);
  const std::string text = foundation::write_compact_json(shape);
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_EQ(shape["propositionCount"], 8);
  ASSERT_EQ(shape["propositions"].size(), 6u);
  EXPECT_EQ(shape["queryCount"], 1);
  std::vector<std::string> keys;
  for (const auto& member : shape.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "propositionCount", "propositions",
                                            "queryCount", "queries", "limits"}));
  const Json& row = shape["propositions"][0];
  EXPECT_EQ(foundation::write_compact_json(row["sourceRequirement"]["fields"]),
            R"({"minimumEvidenceRecords":"number"})");
  EXPECT_EQ(row["freshness"]["type"], "object");
  EXPECT_EQ(shape["limits"]["type"], "number");
  EXPECT_EQ(shape["queries"][0]["unknownFieldCount"], 1);

  const Json empty = research_plan_shape_signature(plan_json(R"("text")"));
  EXPECT_EQ(foundation::write_compact_json(empty),
            R"({"root":{"type":"string"},"propositionCount":0,"propositions":[],)"
            R"("queryCount":0,"queries":[],"limits":{"type":"null"}})");
}

TEST(ResearchPlanShapeTest, PreparedPlanCarriesItsShapeText) {
  const auto prepared =
      prepare_research_plan_json(plan_json(R"({"propositions":[],"queries":[]})"), kAsOf);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->shape_signature,
            foundation::write_compact_json(research_plan_shape_signature(prepared->plan)));
}

TEST(SingleResearchPlanWrapperTest, FindsOneWrappedObject) {
  EXPECT_EQ(single_research_plan_wrapper(plan_json(R"({"researchPlan":{"a":1}})")).value(),
            plan_json(R"({"a":1})"));
  EXPECT_EQ(single_research_plan_wrapper(plan_json(R"({"objective":"o"})")).value(), std::nullopt);
  for (const char* text :
       {R"({"plan":{},"researchPlan":{}})", R"({"plan":{},"x":1})", R"({"plan":null})"}) {
    EXPECT_EQ(single_research_plan_wrapper(plan_json(text)).error(),
              ToolProposalError::invalid_arguments())
        << text;
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
