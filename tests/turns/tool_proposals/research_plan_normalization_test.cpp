#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"
#include "turns/tool_proposals/research_plan_decoding.hpp"
#include "turns/tool_proposals/research_plan_recovery.hpp"
#include "turns/tool_proposals/research_plan_shape.hpp"
#include "turns/tool_proposals/research_query_binding_diagnostic.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"

namespace vask::turns::tool_proposals {
namespace {

using execution::web::planner::ResearchPlan;
using foundation::Json;

const foundation::ManualClock kJanuary31{1738367999999};  // 2025-01-31T23:59:59.999Z
const std::string kFact = "fact_" + std::string(64, 'a');

// A compact plan of one proposition p1 and the given queries and proposition members.
std::string compact(std::string_view proposition_members = "",
                    std::string_view queries = R"([{"text":"rent","propositionKeys":["p1"]}])",
                    int domains = 1, std::string_view claim = "c") {
  return std::string(R"({"objective":"  Compare rents ","mode":"evidence_synthesis",)"
                     R"("requestedCandidateCount":null,"comparisonPolicy":null,"propositions":[)"
                     R"({"key":"p1","obligationKind":"measure","claim":")") +
         std::string(claim) + R"(","required":true,"minIndependentDomains":)" +
         std::to_string(domains) + R"(,"minEvidenceRecords":2,"maximumAgeDays":null,)" +
         R"("geography":null,"timeframe":null,"subjectId":null,)" + R"("dimensionId":null)" +
         std::string(proposition_members) + R"(}],"queries":)" + std::string(queries) + "}";
}

std::string envelope(const std::string& plan) {
  return R"({"proposals":[{"capabilityId":"web.public.research","arguments":{"plan":)" + plan +
         "}}]}";
}

ToolProposalResult<ResearchPlan> decode(const std::string& plan, bool repair = false,
                                        std::vector<routing::ContextSegment> sections = {}) {
  return decode_and_normalize_research_plan(
      {"web.public.research", foundation::read_json(plan).value()}, sections, repair, kJanuary31);
}

routing::ContextSegment trusted_facts_offering(const std::string& fact_id) {
  return {"trusted-facts:v1", R"({"schemaVersion":1,"facts":[{"factId":")" + fact_id + R"("}]})",
          ""};
}

TEST(ResearchPlanThroughTheParser, ACompactPlanComesOutNormalised) {
  const auto parsed = parse_tool_proposals_with_trusted_local_mcp_catalog(
      envelope(compact()), testing::turn_context({"web.public.research"}),
      testing::manifest_of({"web.public.research"}), std::nullopt, kJanuary31,
      deliverable_argument_models());
  ASSERT_TRUE(parsed.has_value()) << parsed.error().debug_rendering();
  ASSERT_EQ(parsed->proposals.size(), 1u);
  const Json& arguments = parsed->proposals[0].arguments;
  ASSERT_EQ(arguments.size(), 1u);
  const auto plan = foundation::read_json_value<ResearchPlan>(arguments["plan"]);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->plan_id, "research_70020f7a6ec91c12009f02ca9d3d1518");
  EXPECT_EQ(plan->queries.at(0).query_id, "q_001");
  EXPECT_EQ(plan->propositions.at(0).freshness.as_of_date, "2025-01-31");
  EXPECT_EQ(ResearchPlan::normalized(*plan, kJanuary31).value(), *plan);
  EXPECT_EQ(decode(compact()).value(), *plan);
}

TEST(ResearchPlanDecoding, BrokenPlansGiveTheirStage) {
  const std::string unreadable =
      R"({"schemaVersion":1,"planId":"x","propositions":[],"queries":[],"limits":"none"})";
  const std::string fact_ref = R"(,"trustedFactRefs":[")" + kFact + R"("])";
  const struct {
    const char* name;
    std::string plan;
    const char* stage;
  } cases[] = {
      {"a member of the wrong type", unreadable, "plan_decode"},
      {"too few queries for the domains",
       compact("", R"([{"text":"rent","propositionKeys":["p1"]}])", 2), "plan_semantics"},
      {"a blank claim", compact("", R"([{"text":"rent","propositionKeys":["p1"]}])", 1, "   "),
       "plan_semantics"},
      {"an unoffered fact", compact(fact_ref), "trusted_fact_authority"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = decode(c.plan);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().diagnostic_code(), c.stage);
  }
}

TEST(ResearchPlanDecoding, ShapesDescribeTheRefusalWithoutItsValues) {
  const std::string unreadable =
      R"({"schemaVersion":1,"planId":"x","propositions":[],"queries":[],"limits":"none"})";
  EXPECT_EQ(decode(unreadable).error().shape,
            foundation::write_compact_json(
                research_plan_shape_signature(foundation::read_json(unreadable).value())));

  const auto shortfall = decode(compact("", R"([{"text":"rent","propositionKeys":["p1"]}])", 2));
  const Json report = foundation::read_json(shortfall.error().shape.value()).value();
  EXPECT_EQ(report["semanticError"], "research query proposition binding is invalid");
  EXPECT_EQ(report["semanticDetail"], "proposition_query_count_below_domain_requirement");
  EXPECT_EQ(report["planShape"]["propositionCount"], 1);

  const Json blank =
      foundation::read_json(
          decode(compact("", R"([{"text":"rent","propositionKeys":["p1"]}])", 1, "   "))
              .error()
              .shape.value())
          .value();
  EXPECT_TRUE(blank["semanticDetail"].is_null());
  EXPECT_TRUE(blank["semanticError"].is_string());
}

TEST(ResearchPlanDecoding, RepairFormAndOfferedFactsAreAccepted) {
  const std::string shortfall = compact("", R"([{"text":"rent","propositionKeys":["p1"]}])", 2);
  EXPECT_TRUE(decode(shortfall, true).has_value());

  const std::string cites = compact(R"(,"trustedFactRefs":[")" + kFact + R"("])");
  const auto plan = decode(cites, false, {trusted_facts_offering(kFact)});
  ASSERT_TRUE(plan.has_value()) << plan.error().debug_rendering();
  EXPECT_EQ(plan->propositions[0].trusted_fact_refs, std::vector<std::string>{kFact});
  EXPECT_EQ(decode(cites, false, {trusted_facts_offering("fact_other")}).error().diagnostic_code(),
            "trusted_fact_authority");
}

TEST(ResearchQueryBindingDiagnostic, NamesTheFirstBindingFault) {
  const auto plan_with = [](std::vector<execution::web::planner::ResearchQuery> queries,
                            std::uint8_t domains = 1) {
    ResearchPlan plan;
    for (const char* id : {"p1", "p2"}) {
      execution::web::planner::ResearchProposition proposition;
      proposition.proposition_id = id;
      proposition.source_requirement.minimum_independent_domains = domains;
      plan.propositions.push_back(proposition);
    }
    plan.queries = std::move(queries);
    return plan;
  };
  const struct {
    const char* name;
    ResearchPlan plan;
    std::string_view code;
  } cases[] = {
      {"a query binding nothing", plan_with({{"q_001", "a", {}}}),
       "empty_or_duplicate_query_binding"},
      {"a proposition named twice", plan_with({{"q_001", "a", {"p1", "p1"}}}),
       "empty_or_duplicate_query_binding"},
      {"an unknown proposition", plan_with({{"q_001", "a", {"p3"}}}),
       "query_references_unknown_proposition"},
      {"a repeated search",
       plan_with({{"q_001", "Rent  Lyon", {"p1"}}, {"q_002", "rent lyon", {"p2"}}}),
       "candidate_query_duplicates_baseline_query_text"},
      {"a repeated candidate search",
       plan_with({{"candidate_query_1", "Rent  Lyon", {"p1"}},
                  {"candidate_query_2", "rent lyon", {"p2"}}}),
       "duplicate_normalized_candidate_query_text"},
      {"an unbound proposition", plan_with({{"q_001", "a", {"p1"}}}),
       "required_proposition_has_no_query"},
      {"too few queries", plan_with({{"q_001", "a", {"p1", "p2"}}}, 2),
       "proposition_query_count_below_domain_requirement"},
      {"nothing wrong", plan_with({{"q_001", "a", {"p1", "p2"}}}),
       "unclassified_query_binding_failure"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(research_query_binding_diagnostic(c.plan), c.code) << c.name;
  }
}

TEST(RecoverResearchPlanForQueryCoverageRepair, ReadsThePlanInItsRepairForm) {
  const auto context = testing::turn_context({"web.public.research", "demo.tool0"});
  const auto manifest = testing::manifest_of({"web.public.research", "demo.tool0"});
  const std::string shortfall = compact("", R"([{"text":"rent","propositionKeys":["p1"]}])", 2);
  const auto recovered = recover_research_plan_for_query_coverage_repair(
      envelope(shortfall), context, manifest, std::nullopt, kJanuary31,
      deliverable_argument_models());
  ASSERT_TRUE(recovered.has_value()) << recovered.error().debug_rendering();
  EXPECT_EQ(recovered->query_coverage_deficits().size(), 1u);

  const auto other = recover_research_plan_for_query_coverage_repair(
      R"({"proposals":[{"capabilityId":"demo.tool0","arguments":{}}]})", context, manifest,
      std::nullopt, kJanuary31, deliverable_argument_models());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().diagnostic_code(), "invalid_output");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
