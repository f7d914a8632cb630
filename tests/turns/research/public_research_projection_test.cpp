#include "turns/research/public_research_projection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "execution/web/planner/research_output_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "research_result_fixture.hpp"
#include "support/temp_dir.hpp"
#include "system_hardware/memory_sources.hpp"

namespace vask::turns::runtime {
namespace {

namespace planner = execution::web::planner;
using foundation::Json;

using research_fixture::coverage_entry;
using research_fixture::records_of;
using research_fixture::result_of;

// Four sources: a (e1, e2, e3) and b (e4), both required.
struct FourSources {
  std::vector<planner::ResearchEvidenceRecord> records = records_of({
      {"https://one.example.com/a", {"a"}},
      {"https://two.example.org/a", {"a"}},
      {"https://three.example.net/a", {"a"}},
      {"https://four.example.com/b", {"b"}},
  });
  std::string id(std::size_t i) const { return records[i].evidence_id; }
  Json result() const {
    return result_of(records, Json::array({coverage_entry("a", {id(0), id(1), id(2)}, records),
                                           coverage_entry("b", {id(3)}, records)}),
                     Json::array({research_fixture::proposition("a"), research_fixture::proposition("b")}));
  }
};

std::vector<std::string> cited_ids(const Json& projection) {
  std::vector<std::string> ids;
  for (const Json& item : projection["citations"]) ids.push_back(item["evidenceId"]);
  return ids;
}

std::size_t size_of(const Json& value) { return foundation::write_compact_json(value).size(); }

TEST(ResearchProjectionByteBudget, FollowsTheLocalContextWithAFloor) {
  const struct {
    std::uint32_t context, answer;
    std::uint64_t budget;
  } cases[] = {
      {8192, 2048, 13056},   {32768, 4096, 80640}, {65536, 4096, 80640},
      {16384, 2048, 37632},  {4096, 1024, 13056},  {1000, 0, 13056},
      {4096, 8192, 13056},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(research_projection_byte_budget(c.context, c.answer), c.budget)
        << c.context << "/" << c.answer;
  }
}

TEST(CompactPublicResearchContext, TakesTheBudgetFromThisMachinesMemory) {
  test_support::TempDir folder;
  std::ofstream(folder.path() / "meminfo") << "MemTotal:       16314532 kB\n";  // 32768/4096
  const system_hardware::ScopedMemorySources sources({folder.path() / "none", folder.path() / "meminfo"});
  const auto projection = compact_public_research_context(FourSources{}.result());
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ((*projection)["projectionByteBudget"], 80640);
}

TEST(CompactPublicResearchContext, OffersRequiredEvidenceRoundRobinInCoverageOrder) {
  const FourSources sources;
  const auto projection = compact_public_research_context_with_budget(sources.result(), 80640);
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(cited_ids(*projection),
            (std::vector<std::string>{sources.id(0), sources.id(3), sources.id(1), sources.id(2)}));
  EXPECT_EQ((*projection)["completionStatus"], "complete");
  EXPECT_EQ((*projection)["omittedEvidenceRecordCount"], 0);
  EXPECT_EQ(validate_public_research_projection_integrity(*projection), std::nullopt);
}

TEST(CompactPublicResearchContext, FillsTheBudgetAndAccountsForWhatItLeftOut) {
  const FourSources sources;
  const Json result = sources.result();
  const auto whole = compact_public_research_context_with_budget(result, 80640);
  ASSERT_TRUE(whole.has_value());
  // Room for all but the last item: the first three offered fit.
  const std::uint64_t budget = size_of(*whole) - 10;
  const auto cut = compact_public_research_context_with_budget(result, budget);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cited_ids(*cut),
            (std::vector<std::string>{sources.id(0), sources.id(3), sources.id(1)}));
  EXPECT_EQ((*cut)["evidenceRecordCount"], 4);
  EXPECT_EQ((*cut)["projectedEvidenceRecordCount"], 3);
  EXPECT_EQ((*cut)["omittedEvidenceRecordCount"], 1);
  EXPECT_EQ((*cut)["coverage"][0]["evidenceIds"], Json::array({sources.id(0), sources.id(1)}));
  EXPECT_LE(size_of(*cut), budget);
  // Both propositions stay covered, so the native completion stands.
  EXPECT_EQ((*cut)["completionStatus"], "complete");
  EXPECT_EQ(validate_public_research_projection_integrity(*cut), std::nullopt);
}

TEST(CompactPublicResearchContext, AnUncoveredRequiredPropositionFailsUnlessQualifiedSelection) {
  const FourSources sources;
  Json result = sources.result();
  // b needs two records but has one: covered natively only in this altered copy's claim.
  result["coverage"][1]["minimumEvidenceRecords"] = 2;
  auto projection = compact_public_research_context_with_budget(result, 80640);
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ((*projection)["completionStatus"], "evidence_insufficient");
  EXPECT_EQ((*projection)["failureCode"], "research_projection_capacity_exceeded");
  EXPECT_EQ((*projection)["nativeCompletionStatus"], "complete");
  EXPECT_EQ(validate_public_research_projection_integrity(*projection),
            "the bounded research projection omitted required canonical evidence");

  result["selectionMode"] = "qualified_selection_v1";
  projection = compact_public_research_context_with_budget(result, 80640);
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(validate_public_research_projection_integrity(*projection), std::nullopt);
}

TEST(CompactPublicResearchContext, VerifiedComparisonMayOmitNothing) {
  const FourSources sources;
  Json result = sources.result();
  result["selectionMode"] = "verified_comparison_v1";
  const auto whole = compact_public_research_context_with_budget(result, 80640);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(validate_public_research_projection_integrity(*whole), std::nullopt);
  const auto cut = compact_public_research_context_with_budget(result, size_of(*whole) - 10);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(validate_public_research_projection_integrity(*cut),
            "the bounded research projection omitted required canonical evidence");
}

TEST(CompactPublicResearchContext, ProjectsTheFixtureRunWithItsProviderRecordsAndAtoms) {
  const planner::ResearchPlan plan = planner::fixtures::normalized_comparison_plan();
  const foundation::ManualClock clock(planner::fixtures::kJanuary31_2025);
  const Json result = foundation::write_json_value(
      planner::ResearchExecutionOutput::build_with_provider_receipts(
          plan, planner::fixtures::run_ledger(), {}, std::nullopt, {},
          planner::fixtures::run_evidence(plan), 1, clock)
          .value());
  const auto projection = compact_public_research_context_with_budget(result, 80640);
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ((*projection)["projectedEvidenceRecordCount"], 3);
  EXPECT_GT((*projection)["projectedScalarAtomCount"].get<std::uint64_t>(), 0u);
  EXPECT_EQ((*projection)["canonicalScalarAtomCount"], (*projection)["projectedScalarAtomCount"]);
  EXPECT_EQ((*projection)["selectionMode"], result["selectionMode"]);
  EXPECT_EQ(validate_public_research_projection_integrity(*projection), std::nullopt);
}

TEST(CompactPublicResearchContext, EdgeResults) {
  const Json empty = {{"planId", "p"},           {"completionStatus", "complete"},
                      {"executedQueries", Json::array()}, {"queryTerminalLedger", Json::array()},
                      {"evidence", Json::array()}, {"coverage", Json::array()},
                      {"citations", Json::array()}};
  const auto projection = compact_public_research_context_with_budget(empty, 13056);
  ASSERT_TRUE(projection.has_value());
  for (const char* count : {"evidenceRecordCount", "projectedEvidenceRecordCount",
                            "omittedEvidenceRecordCount", "canonicalScalarAtomCount",
                            "projectedScalarAtomCount", "omittedScalarAtomCount"}) {
    EXPECT_EQ((*projection)[count], 0) << count;
  }
  EXPECT_EQ(validate_public_research_projection_integrity(*projection), std::nullopt);

  EXPECT_FALSE(compact_public_research_context_with_budget(empty, 100).has_value())
      << "a base that does not fit";
  Json no_citations = empty;
  no_citations.erase("citations");
  EXPECT_FALSE(compact_public_research_context_with_budget(no_citations, 13056).has_value());
  Json no_plan = empty;
  no_plan.erase("planId");
  EXPECT_FALSE(compact_public_research_context_with_budget(no_plan, 13056).has_value());

  // A citation no coverage entry lists has no item.
  const FourSources sources;
  Json unlisted = sources.result();
  unlisted["coverage"][1]["evidenceIds"] = Json::array();
  const auto without = compact_public_research_context_with_budget(unlisted, 80640);
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(cited_ids(*without),
            (std::vector<std::string>{sources.id(0), sources.id(1), sources.id(2)}));
}

TEST(ResearchProjectionSelectionPolicyDigest, IsTheDigestOfTheCompactPolicyRecord) {
  // sha256sum of the record written by hand, ids in byte order.
  EXPECT_EQ(research_projection_selection_policy_digest({"evidence_b", "evidence_a"}, 3, 13056),
            "399518614a0f3e38f7ecf3438bf8fec1de17682ffa483ab23ea309a0d8b78c14");
}

TEST(ValidatePublicResearchProjectionIntegrity, EachAlterationGivesItsMessage) {
  const auto original = compact_public_research_context_with_budget(FourSources{}.result(), 80640);
  ASSERT_TRUE(original.has_value());
  constexpr std::string_view kAccounting =
      "the research projection selection policy or capacity accounting is invalid";
  const struct {
    const char* name;
    std::function<void(Json&)> edit;
    std::string_view message;
  } cases[] = {
      {"the unavailable substitute",
       [](Json& p) { p["failureCode"] = "research_result_projection_unavailable"; },
       "the canonical research result could not be projected"},
      {"no omission count", [](Json& p) { p.erase("omittedEvidenceRecordCount"); },
       "the research projection has no omission accounting"},
      {"a negative atom omission", [](Json& p) { p["omittedScalarAtomCount"] = -1; },
       "the research projection has no scalar-atom omission accounting"},
      {"a fractional record count", [](Json& p) { p["evidenceRecordCount"] = 4.0; },
       "the research projection has no canonical evidence count"},
      {"no projected count", [](Json& p) { p["projectedEvidenceRecordCount"] = "4"; },
       "the research projection has no projected evidence count"},
      {"no canonical atoms", [](Json& p) { p.erase("canonicalScalarAtomCount"); },
       "the research projection has no canonical scalar-atom count"},
      {"no projected atoms", [](Json& p) { p.erase("projectedScalarAtomCount"); },
       "the research projection has no projected scalar-atom count"},
      {"a zero budget", [](Json& p) { p["projectionByteBudget"] = 0; },
       "the research projection has no valid byte budget"},
      {"citations not an array", [](Json& p) { p["citations"] = Json::object(); },
       "the research projection has no citations"},
      {"an empty evidence id", [](Json& p) { p["citations"][1]["evidenceId"] = ""; },
       "the research projection has an invalid evidence identity"},
      {"atoms not an array", [](Json& p) { p["citations"][0]["scalarAtoms"] = Json::object(); },
       "the research projection has invalid scalar-atom citations"},
      {"no citation bytes", [](Json& p) { p.erase("projectedCitationBytes"); },
       "the research projection has no citation-byte count"},
      {"a digest that is no text", [](Json& p) { p["selectionPolicyDigest"] = 1; },
       "the research projection has no selection-policy digest"},
      {"a count off by one", [](Json& p) { p["evidenceRecordCount"] = 5; }, kAccounting},
      {"an omission off by one", [](Json& p) { p["omittedScalarAtomCount"] = 1; }, kAccounting},
      {"a citation byte count off", [](Json& p) { p["projectedCitationBytes"] = 1; }, kAccounting},
      {"another digest",
       [](Json& p) { p["selectionPolicyDigest"] = std::string(64, 'a'); }, kAccounting},
      {"a duplicated item",
       [](Json& p) {
         p["citations"][1] = p["citations"][0];
       },
       kAccounting},
      {"a budget smaller than the projection", [](Json& p) { p["projectionByteBudget"] = 2000; },
       kAccounting},
      {"no native state", [](Json& p) { p.erase("nativeCompletionStatus"); },
       "the research projection has no native completion state"},
      {"no completion state", [](Json& p) { p["completionStatus"] = nullptr; },
       "the research projection has no completion state"},
      {"a state that differs from the native one",
       [](Json& p) { p["completionStatus"] = "partial"; },
       "the bounded research projection omitted required canonical evidence"},
      {"coverage that is not an array", [](Json& p) { p["coverage"] = nullptr; },
       "the bounded research projection omitted required canonical evidence"},
  };
  for (const auto& c : cases) {
    Json projection = *original;
    c.edit(projection);
    EXPECT_EQ(validate_public_research_projection_integrity(projection), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::runtime
