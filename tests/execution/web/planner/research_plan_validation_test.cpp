#include <gtest/gtest.h>

#include <string>

#include "execution/web/planner/plan_fixture.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/web/planner/research_plan_rules.hpp"
#include "foundation/clock.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::web::planner {
namespace {

using enum ResearchPlanError;

const foundation::ManualClock kClock{fixtures::kJanuary31_2025};

ResearchProposition& proposition(ResearchPlan& plan, std::string_view id) {
  for (auto& p : plan.propositions) {
    if (p.proposition_id == id) return p;
  }
  throw std::logic_error("no such proposition");
}

// A plan without candidates or selection settings: one required proposition, one query.
ResearchPlan plain_plan() {
  ResearchPlan plan = fixtures::comparison_plan();
  plan.candidates.clear();
  plan.requested_candidate_count.reset();
  plan.selection_mode.reset();
  plan.comparison_policy.reset();
  plan.propositions = {proposition(plan, "t1")};
  plan.queries = {{"q1", "cafe ratings", {"t1"}}};
  return plan;
}

TEST(ResearchPlanNormalized, SortsIdentifierListsAndKeepsQueryOrder) {
  const auto plan = ResearchPlan::normalized(fixtures::comparison_plan(), kClock);
  ASSERT_TRUE(plan.has_value()) << message_of(plan.error());
  const std::string written = foundation::write_compact_json(foundation::write_json_value(*plan));
  EXPECT_EQ(
      written,
      R"({"schemaVersion":1,"planId":"research_cafes","candidates":[)"
      R"({"candidateId":"c1","name":"Cafe One","location":"Lyon","discoveryEvidenceIds":["ev-c"]},)"
      R"({"candidateId":"c2","name":"Cafe Two","location":"Lyon","discoveryEvidenceIds":["ev-a","ev-b"]}],)"
      R"("requestedCandidateCount":1,"selectionMode":"verified_comparison_v1",)"
      R"("comparisonPolicy":{"schemaVersion":1,"rankingTemplateId":"t1","direction":"higher_is_better",)"
      R"("providerId":"example reviews","scale":"5","unit":null,)"
      R"("requiredObservationTemplateIds":["t1"],"sampleCountTemplateId":null,)"
      R"("roundingRule":"exact","finalTieBreaker":"candidate_id"},"propositions":[)" +
          fixtures::proposition_json("c1-t1", "measure", "c1", "t1") + "," +
          fixtures::proposition_json("c1-t2", "eligibility", "c1", "t2") + "," +
          fixtures::proposition_json("c2-t1", "measure", "c2", "t1") + "," +
          fixtures::proposition_json("c2-t2", "eligibility", "c2", "t2") + "," +
          fixtures::proposition_json("t1", "measure") + "," +
          fixtures::proposition_json("t2", "eligibility") +
          R"(],"queries":[)"
          R"({"queryId":"q2","query":"best rated cafes lyon","propositionIds":["c1-t1","c1-t2","c2-t1","c2-t2","t1","t2"]},)"
          R"({"queryId":"q1","query":"cafe one lyon reviews","propositionIds":["c1-t1"]}],)"
          R"("limits":{"maxResultsPerQuery":5,"maxPageBytes":65536,"maxDomains":3,"maxRetries":1,"totalTimeMs":30000}})");
}

TEST(ResearchPlanNormalized, FaultsGiveTheirErrorInRuleOrder) {
  const struct {
    const char* name;
    void (*edit)(ResearchPlan&);
    ResearchPlanError error;
  } cases[] = {
      {"schema 2 with everything else broken",
       [](ResearchPlan& p) {
         p.schema_version = 2;
         p.plan_id = "Bad Id";
         p.limits.max_retries = 9;
         p.queries.clear();
       },
       UnsupportedSchema},
      {"upper-case plan id", [](ResearchPlan& p) { p.plan_id = "Research"; }, InvalidIdentity},
      {"plan id with a space", [](ResearchPlan& p) { p.plan_id = "research cafes"; },
       InvalidIdentity},
      {"plan id of 97 bytes", [](ResearchPlan& p) { p.plan_id = std::string(97, 'a'); },
       InvalidIdentity},
      {"41 queries",
       [](ResearchPlan& p) {
         for (int i = 0; i < 39; ++i) {
           p.queries.push_back({"extra" + std::to_string(i), "q " + std::to_string(i), {"t1"}});
         }
       },
       InvalidBounds},
      {"33 propositions",
       [](ResearchPlan& p) {
         for (int i = 0; i < 27; ++i) {
           auto extra = p.propositions[0];
           extra.proposition_id = "extra" + std::to_string(i);
           p.propositions.push_back(extra);
         }
       },
       InvalidBounds},
      {"9 candidates",
       [](ResearchPlan& p) {
         for (int i = 3; i <= 9; ++i) {
           auto extra = p.candidates[0];
           extra.candidate_id = "c" + std::to_string(i);
           p.candidates.push_back(extra);
         }
       },
       InvalidBounds},
      {"maxRetries 2", [](ResearchPlan& p) { p.limits.max_retries = 2; }, InvalidBounds},
      {"maxPageBytes 0", [](ResearchPlan& p) { p.limits.max_page_bytes = 0; }, InvalidBounds},
      {"maxPageBytes 262145", [](ResearchPlan& p) { p.limits.max_page_bytes = 262145; },
       InvalidBounds},
      {"totalTimeMs 120001", [](ResearchPlan& p) { p.limits.total_time_ms = 120001; },
       InvalidBounds},
      {"requestedCandidateCount 9", [](ResearchPlan& p) { p.requested_candidate_count = 9; },
       InvalidBounds},
      {"policy with qualified selection",
       [](ResearchPlan& p) { p.selection_mode = ResearchSelectionMode::qualified_selection_v1; },
       InvalidProposition},
      {"mode without a count", [](ResearchPlan& p) { p.requested_candidate_count.reset(); },
       InvalidProposition},
      {"count without a mode", [](ResearchPlan& p) { p.selection_mode.reset(); },
       InvalidProposition},
      {"repeated discovery evidence",
       [](ResearchPlan& p) { p.candidates[0].discovery_evidence_ids = {"ev-a", "ev-a"}; },
       InvalidProposition},
      {"candidate name with a tab", [](ResearchPlan& p) { p.candidates[0].name = "Cafe\tTwo"; },
       InvalidQuery},
      {"claim of 601 bytes",
       [](ResearchPlan& p) { proposition(p, "t1").claim = std::string(601, 'x'); }, InvalidQuery},
      {"claim of spaces", [](ResearchPlan& p) { proposition(p, "t1").claim = "   "; },
       InvalidQuery},
      {"geography with a line break",
       [](ResearchPlan& p) { proposition(p, "t1").geography = "Lyon\nFrance"; },
       InvalidProposition},
      {"dimension without subject",
       [](ResearchPlan& p) { proposition(p, "t1").dimension_id = "t2"; }, InvalidProposition},
      {"subject that is no candidate",
       [](ResearchPlan& p) { proposition(p, "c1-t1").subject_id = "c9"; }, InvalidProposition},
      {"upper-case subject", [](ResearchPlan& p) { proposition(p, "c1-t1").subject_id = "C1"; },
       InvalidIdentity},
      {"observed value", [](ResearchPlan& p) { proposition(p, "t1").observed_value.emplace(); },
       InvalidProposition},
      {"empty freshness", [](ResearchPlan& p) { proposition(p, "t1").freshness = {}; },
       InvalidProposition},
      {"no such date",
       [](ResearchPlan& p) { proposition(p, "t1").freshness.as_of_date = "2024-02-30"; },
       InvalidProposition},
      {"date after today",
       [](ResearchPlan& p) { proposition(p, "t1").freshness.as_of_date = "2025-02-01"; },
       InvalidProposition},
      {"maximum age 0", [](ResearchPlan& p) { proposition(p, "t1").freshness.maximum_age_days = 0; },
       InvalidProposition},
      {"maximum age 3651",
       [](ResearchPlan& p) { proposition(p, "t1").freshness.maximum_age_days = 3651; },
       InvalidProposition},
      {"zero domains",
       [](ResearchPlan& p) {
         proposition(p, "t1").source_requirement.minimum_independent_domains = 0;
       },
       InvalidProposition},
      {"more domains than maxDomains",
       [](ResearchPlan& p) {
         proposition(p, "t1").source_requirement.minimum_independent_domains = 4;
       },
       InvalidProposition},
      {"21 evidence records",
       [](ResearchPlan& p) { proposition(p, "t1").source_requirement.minimum_evidence_records = 21; },
       InvalidProposition},
      {"fact reference in upper-case hex",
       [](ResearchPlan& p) { proposition(p, "t1").trusted_fact_refs = {"fact_" + std::string(64, 'A')}; },
       InvalidProposition},
      {"fact reference of 68 bytes",
       [](ResearchPlan& p) { proposition(p, "t1").trusted_fact_refs = {"fact_" + std::string(63, 'a')}; },
       InvalidProposition},
      {"scale 0", [](ResearchPlan& p) { p.comparison_policy->scale.emplace(); }, InvalidProposition},
      {"neither scale nor unit", [](ResearchPlan& p) { p.comparison_policy->scale.reset(); },
       InvalidProposition},
      {"provider id padded",
       [](ResearchPlan& p) { p.comparison_policy->provider_id = " example reviews"; },
       InvalidProposition},
      {"ranking template of kind attribute",
       [](ResearchPlan& p) { proposition(p, "t1").obligation_kind = ResearchObligationKind::attribute; },
       InvalidProposition},
      {"required templates out of order",
       [](ResearchPlan& p) {
         p.comparison_policy->required_observation_template_ids = {"t2", "t1"};
         p.comparison_policy->sample_count_template_id = "t2";
       },
       InvalidProposition},
      {"sample count equal to ranking",
       [](ResearchPlan& p) { p.comparison_policy->sample_count_template_id = "t1"; },
       InvalidProposition},
      {"required template that is a cell",
       [](ResearchPlan& p) {
         p.comparison_policy->required_observation_template_ids = {"c1-t1", "t1"};
       },
       InvalidProposition},
      {"a missing cell",
       [](ResearchPlan& p) { std::erase_if(p.propositions, [](auto& x) { return x.proposition_id == "c2-t2"; }); },
       InvalidProposition},
      {"a cell naming a non-template dimension",
       [](ResearchPlan& p) {
         auto extra = proposition(p, "c1-t1");
         extra.proposition_id = "c1-x";
         extra.dimension_id = "c2-t1";
         p.propositions.push_back(extra);
         p.queries[0].proposition_ids.push_back("c1-x");
       },
       InvalidProposition},
      {"a cell given twice",
       [](ResearchPlan& p) {
         auto extra = proposition(p, "c1-t1");
         extra.proposition_id = "c1-t1-again";
         p.propositions.push_back(extra);
         p.queries[0].proposition_ids.push_back("c1-t1-again");
       },
       InvalidProposition},
      {"unknown proposition in a query",
       [](ResearchPlan& p) { p.queries[1].proposition_ids = {"t9"}; },
       InvalidQueryPropositionBinding},
      {"a query repeated in other case and spacing",
       [](ResearchPlan& p) { p.queries[1].query = "Best  Rated\u3000CAFES lyon "; },
       InvalidQueryPropositionBinding},
      {"an unbound proposition",
       [](ResearchPlan& p) { std::erase(p.queries[0].proposition_ids, "t2"); },
       InvalidQueryPropositionBinding},
      {"duplicate candidates", [](ResearchPlan& p) { p.candidates[1].candidate_id = "c2"; },
       InvalidBounds},
      {"duplicate trusted fact refs",
       [](ResearchPlan& p) {
         proposition(p, "t1").trusted_fact_refs.assign(2, "fact_" + std::string(64, 'a'));
       },
       InvalidBounds},
  };
  for (const auto& c : cases) {
    ResearchPlan plan = fixtures::comparison_plan();
    c.edit(plan);
    const auto normal = ResearchPlan::normalized(std::move(plan), kClock);
    ASSERT_FALSE(normal.has_value()) << c.name;
    EXPECT_EQ(message_of(normal.error()), message_of(c.error)) << c.name;
  }
}

TEST(ResearchPlanNormalized, EdgesThatPass) {
  const struct {
    const char* name;
    void (*edit)(ResearchPlan&);
  } cases[] = {
      {"plan id of 96 bytes", [](ResearchPlan& p) { p.plan_id = std::string(96, 'a'); }},
      {"padded leap day",
       [](ResearchPlan& p) { proposition(p, "t1").freshness.as_of_date = " 2024-02-29 "; }},
      {"as of today",
       [](ResearchPlan& p) { proposition(p, "t1").freshness.as_of_date = "2025-01-31"; }},
      {"ranking and sample templates in order",
       [](ResearchPlan& p) {
         p.comparison_policy->required_observation_template_ids = {"t1", "t2"};
         p.comparison_policy->sample_count_template_id = "t2";
       }},
      {"unit instead of scale",
       [](ResearchPlan& p) {
         p.comparison_policy->scale.reset();
         p.comparison_policy->unit = "stars";
       }},
      {"a plain plan", [](ResearchPlan& p) { p = plain_plan(); }},
  };
  for (const auto& c : cases) {
    ResearchPlan plan = fixtures::comparison_plan();
    c.edit(plan);
    const auto normal = ResearchPlan::normalized(std::move(plan), kClock);
    EXPECT_TRUE(normal.has_value()) << c.name << ": " << message_of(normal.error());
  }
}

TEST(ResearchPlanValidateInternal, RepeatedIdentifiersThatNormalisingWouldCatch) {
  ResearchPlan candidates = *ResearchPlan::normalized(fixtures::comparison_plan(), kClock);
  candidates.candidates[1].candidate_id = "c1";
  EXPECT_EQ(candidates.validate_internal(true, kClock).error(), InvalidProposition);

  ResearchPlan queries = *ResearchPlan::normalized(fixtures::comparison_plan(), kClock);
  queries.queries[1].query_id = "q2";
  EXPECT_EQ(queries.validate_internal(true, kClock).error(), InvalidQueryPropositionBinding);
}

TEST(ResearchPlanValidateInternal, TodayIsTheClocksUtcDate) {
  ResearchPlan plan = *ResearchPlan::normalized(fixtures::comparison_plan(), kClock);
  proposition(plan, "t1").freshness.as_of_date = "2025-02-01";
  foundation::ManualClock clock{fixtures::kJanuary31_2025 + 86'400'000 - 1};
  EXPECT_EQ(plan.validate_internal(true, clock).error(), InvalidProposition);
  clock.advance(1);
  EXPECT_TRUE(plan.validate_internal(true, clock).has_value());
}

TEST(ResearchPlanQueryCoverage, ShortfallIsRepairableAndMeasured) {
  ResearchPlan plan = plain_plan();
  auto second = plan.propositions[0];
  second.proposition_id = "t0";
  second.source_requirement.minimum_independent_domains = 3;
  plan.propositions.push_back(second);
  plan.queries = {{"q1", "cafe ratings", {"t0", "t1"}}};
  proposition(plan, "t1").source_requirement.minimum_independent_domains = 2;

  EXPECT_EQ(ResearchPlan::normalized(plan, kClock).error(), InvalidQueryPropositionBinding);
  const auto repairable = ResearchPlan::normalized_for_query_coverage_repair(plan, kClock);
  ASSERT_TRUE(repairable.has_value()) << message_of(repairable.error());
  // Normalised, "t0" comes first.
  EXPECT_EQ(repairable->query_coverage_deficits(),
            (std::vector<QueryCoverageDeficit>{{0, 2}, {1, 1}}));

  plan.queries.push_back({"q2", "cafe reviews", {"t0", "t1"}});
  plan.queries.push_back({"q3", "cafe scores", {"t0", "t9"}});
  EXPECT_TRUE(plan.query_coverage_deficits().empty());
  plan.queries.clear();
  EXPECT_EQ(plan.query_coverage_deficits(), (std::vector<QueryCoverageDeficit>{{0, 2}, {1, 3}}));
}

TEST(ParseCalendarDate, ReadsRealDatesOnly) {
  using namespace std::chrono;
  const struct {
    const char* text;
    std::optional<year_month_day> date;
  } cases[] = {
      {"2024-02-29", 2024y / February / 29},  {" 2025-01-31\n", 2025y / January / 31},
      {"+202-01-05", year{202} / January / 5}, {"-001-03-01", year{-1} / March / 1},
      {"2023-02-29", std::nullopt},           {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},           {"2024-1-01", std::nullopt},
      {"2024/01/01", std::nullopt},           {"20x4-01-01", std::nullopt},
      {"2024-01-0a", std::nullopt},           {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_calendar_date(c.text), c.date) << c.text;
}

}  // namespace
}  // namespace vask::execution::web::planner
