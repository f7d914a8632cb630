#include "turns/research/research_evidence_projections.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/web/planner/research_output_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "support/public_evidence_fixture.hpp"

namespace vask::turns::runtime {
namespace {

namespace planner = execution::web::planner;
using foundation::Json;

// The citations, coverage and evidence of the fixtures' complete research run, as JSON.
Json run_output() {
  const planner::ResearchPlan plan = planner::fixtures::normalized_comparison_plan();
  const foundation::ManualClock clock(planner::fixtures::kJanuary31_2025);
  return foundation::write_json_value(
      planner::ResearchExecutionOutput::build_with_provider_receipts(
          plan, planner::fixtures::run_ledger(), {}, std::nullopt, {},
          planner::fixtures::run_evidence(plan), 1, clock)
          .value());
}

std::optional<std::pair<std::string, Json>> entry_of(const Json& output, std::size_t citation) {
  return compact_citation_evidence_entry(output["citations"][citation], output["coverage"],
                                         output["evidence"]);
}

std::string repeated(const char* character, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += character;
  return text;
}

TEST(CompactCitationEvidenceEntry, ProjectsACitedVerifiedRecord) {
  const Json output = run_output();
  const auto entry = entry_of(output, 2);  // q1's source, for c1-t1 alone
  ASSERT_TRUE(entry.has_value());
  const Json& record = output["evidence"][2];
  const Json& source = record["source"];
  EXPECT_EQ(entry->first, record["evidenceId"]);
  Json expected = Json::object();
  expected["evidenceId"] = record["evidenceId"];
  expected["queryId"] = "q1";
  expected["propositionIds"] = Json::array({"c1-t1"});
  expected["title"] = source["title"];
  expected["canonicalUrl"] = source["canonicalUrl"];
  expected["canonicalOrigin"] = source["canonicalOrigin"];
  expected["sourceDigest"] = source["textDigest"];
  expected["excerpt"] = source["text"];
  expected["sourceTimestamp"] = "2025-01-10";
  expected["retrievedAtUnixMs"] = source["retrievedAtUnixMs"];
  expected["scalarAtoms"] = record["scalarAtoms"];
  EXPECT_EQ(foundation::write_compact_json(entry->second),
            foundation::write_compact_json(expected));

  // q2's first source serves six propositions, listed in coverage order.
  EXPECT_EQ(entry_of(output, 0)->second["propositionIds"],
            Json::array({"c1-t1", "c1-t2", "c2-t1", "c2-t2", "t1", "t2"}));
}

TEST(CompactCitationEvidenceEntry, MalformedOrUnverifiedInputGivesNoEntry) {
  const Json original = run_output();
  const struct {
    const char* name;
    std::function<void(Json&)> edit;
  } cases[] = {
      {"a number among the proposition ids",
       [](Json& o) { o["citations"][0]["propositionIds"].push_back(7); }},
      {"evidence no coverage entry counts",
       [](Json& o) {
         for (Json& entry : o["coverage"]) entry["evidenceIds"] = Json::array();
       }},
      {"scalar atoms reordered",
       [](Json& o) {
         Json& atoms = o["evidence"][0]["scalarAtoms"];
         std::swap(atoms[0], atoms[1]);
       }},
      {"no evidence record", [](Json& o) { o["evidence"] = Json::array(); }},
      {"an evidence record that does not read", [](Json& o) { o["evidence"][0]["extra"] = 1; }},
      {"a title that is not a string", [](Json& o) { o["citations"][0]["title"] = 1; }},
      {"no canonical origin", [](Json& o) { o["citations"][0].erase("canonicalOrigin"); }},
      {"an evidence id that is not a string", [](Json& o) { o["citations"][0]["evidenceId"] = 1; }},
  };
  for (const auto& c : cases) {
    Json output = original;
    c.edit(output);
    EXPECT_FALSE(entry_of(output, 0).has_value()) << c.name;
  }
}

TEST(CompactCitationEvidenceEntry, CutsTextsByCharacters) {
  const planner::ResearchQuery query{"q1", "q", {"p2", "p1"}};
  const auto record =
      *planner::try_evidence_record(query, test_support::public_evidence(repeated("é", 300)));
  Json citation = foundation::write_json_value(planner::citation_of(record));
  citation["title"] = repeated("é", 300);
  const Json coverage =
      Json::array({{{"propositionId", "p1"}, {"evidenceIds", Json::array({record.evidence_id})}}});
  const auto entry = compact_citation_evidence_entry(
      citation, coverage, Json::array({foundation::write_json_value(record)}));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->second["title"], repeated("é", 140));
  EXPECT_EQ(entry->second["excerpt"], repeated("é", 260));
  EXPECT_EQ(entry->second["propositionIds"], Json::array({"p1"}));

  const auto short_record =
      *planner::try_evidence_record(query, test_support::public_evidence(repeated("é", 200)));
  const auto short_entry = compact_citation_evidence_entry(
      foundation::write_json_value(planner::citation_of(short_record)),
      Json::array(
          {{{"propositionId", "p2"}, {"evidenceIds", Json::array({short_record.evidence_id})}}}),
      Json::array({foundation::write_json_value(short_record)}));
  ASSERT_TRUE(short_entry.has_value());
  EXPECT_EQ(short_entry->second["excerpt"], repeated("é", 200));
}

TEST(FinalResponsePropositionEntry, DescribesAKnownProposition) {
  const std::map<std::string, ResearchPropositionDefinition, std::less<>> definitions = {
      {"p1", {"Rent is under 900", true, "c1", std::nullopt}}};
  const auto entry = final_response_proposition_entry("p1", definitions, {"p1"});
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(foundation::write_compact_json(*entry),
            R"({"propositionId":"p1","claim":"Rent is under 900","required":true,)"
            R"("supported":true,"subjectId":"c1","dimensionId":null})");
  EXPECT_FALSE(final_response_proposition_entry("p2", definitions, {}).has_value());
}

TEST(MarkPropositionCovered, MarksAndReportsUncoveredRequiredPropositions) {
  const struct {
    const char* projection;
    const char* marked;
    std::optional<std::string> reported;
  } cases[] = {
      {R"({"propositionId":"p1"})", R"({"propositionId":"p1","covered":false})", "p1"},
      {R"({"propositionId":"p1","required":false})",
       R"({"propositionId":"p1","required":false,"covered":false})", std::nullopt},
      {R"({"propositionId":"p1","required":"yes"})",
       R"({"propositionId":"p1","required":"yes","covered":false})", "p1"},
      {R"({"covered":true,"propositionId":"p2","required":true})",
       R"({"covered":true,"propositionId":"p2","required":true})", std::nullopt},
      {R"({"propositionId":3})", R"({"propositionId":3})", std::nullopt},
  };
  for (const auto& c : cases) {
    Json projection = Json::parse(c.projection);
    EXPECT_EQ(mark_proposition_covered(projection, {"p2"}), c.reported) << c.projection;
    EXPECT_EQ(foundation::write_compact_json(projection), c.marked);
  }
}

TEST(EnrichmentTemplateRequirements, RowsForDimensionTemplatesAtTheirPlanPositions) {
  planner::ResearchPlan plan = planner::fixtures::normalized_comparison_plan();
  // Propositions: c1-t1, c1-t2, c2-t1, c2-t2 (cells), t1 (measure), t2 (eligibility).
  const auto rows = enrichment_template_requirements(plan);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(foundation::write_compact_json(rows[0]),
            R"({"requirementIndex":4,"templateId":"t1","obligationKind":"measure",)"
            R"("claim":"claim of t1","freshness":{"asOfDate":"2025-01-30","maximumAgeDays":365},)"
            R"("geography":null,"timeframe":null,)"
            R"("sourceRequirement":{"minimumIndependentDomains":1,"minimumEvidenceRecords":1},)"
            R"("scalarRequired":true})");
  EXPECT_EQ(rows[1]["requirementIndex"], 5);
  EXPECT_EQ(rows[1]["scalarRequired"], false);

  plan.propositions[5].obligation_kind = planner::ResearchObligationKind::ordering;
  plan.propositions[4].required = false;
  EXPECT_TRUE(enrichment_template_requirements(plan).empty());
}

TEST(ResolveEnrichmentPropositionIndexes, MapsIndexesOrFailsWhole) {
  const std::vector<std::string> ids = {"a", "b"};
  EXPECT_EQ(resolve_enrichment_proposition_indexes({1, 0, 1}, ids).value(),
            (std::vector<std::string>{"b", "a", "b"}));
  const auto unknown = resolve_enrichment_proposition_indexes({0, 2}, ids);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "research_enrichment_unknown_proposition_index");
}

}  // namespace
}  // namespace vask::turns::runtime
