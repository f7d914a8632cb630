#include "execution/postconditions/research_evidence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/web/planner/research_output_fixture.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::postconditions {
namespace {

namespace planner = web::planner;
namespace fixtures = web::planner::fixtures;

const foundation::ManualClock kResearchClock{fixtures::kJanuary31_2025};

planner::ResearchExecutionOutput output_of(const planner::ResearchPlan& plan,
                                           std::vector<planner::ResearchQueryTerminalRecord> ledger,
                                           std::vector<planner::ResearchEvidenceRecord> evidence) {
  return *planner::ResearchExecutionOutput::build_with_provider_receipts(
      plan, std::move(ledger), {}, std::nullopt, {}, std::move(evidence), 10, kResearchClock);
}

TEST(VerifyResearchOutput, ACompleteRunCountsEveryRequiredPropositionCovered) {
  const planner::ResearchPlan plan = fixtures::normalized_comparison_plan();
  const auto output = output_of(plan, fixtures::run_ledger(), fixtures::run_evidence(plan));
  const auto evidence = verify_research_output(plan, output, kResearchClock);
  ASSERT_TRUE(evidence.has_value()) << evidence.error();
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*evidence)),
            R"({"schemaVersion":1,"planId":"research_cafes","retrievalContractVerified":true,)"
            R"("structuralRetrievalStatus":"complete","semanticCoverageVerified":false,)"
            R"("requiredPropositionCount":6,"structurallyCoveredRequiredPropositionCount":6,)"
            R"("structurallyUncoveredRequiredPropositionIds":[],"citationCount":3,)"
            R"("evidenceInsufficient":false})");
}

TEST(VerifyResearchOutput, AnInsufficientRunListsUncoveredPropositionsInCoverageOrder) {
  const planner::ResearchPlan plan = fixtures::normalized_comparison_plan();
  using enum planner::ResearchQueryTerminalStatus;
  // Only q1's source: it serves c1-t1 alone.
  auto evidence = fixtures::run_evidence(plan);
  evidence.erase(evidence.begin(), evidence.begin() + 2);
  const auto output = output_of(
      plan, {{"q2", completed_no_results, 1, 0, {}}, {"q1", completed_with_evidence, 1, 1, {}}},
      std::move(evidence));
  const auto verified = verify_research_output(plan, output, kResearchClock);
  ASSERT_TRUE(verified.has_value()) << verified.error();
  EXPECT_EQ(verified->structural_retrieval_status,
            planner::ResearchCompletionStatus::evidence_insufficient);
  EXPECT_TRUE(verified->evidence_insufficient);
  EXPECT_EQ(verified->required_proposition_count, 6u);
  EXPECT_EQ(verified->structurally_uncovered_required_proposition_ids,
            (std::vector<std::string>{"c1-t2", "c2-t1", "c2-t2", "t1", "t2"}));
  EXPECT_EQ(verified->structurally_covered_required_proposition_count, 1u);
  EXPECT_EQ(verified->citation_count, 1u);
}

TEST(VerifyResearchOutput, FailsWithTheCheckersDisplayText) {
  const planner::ResearchPlan plan = fixtures::normalized_comparison_plan();
  auto output = output_of(plan, fixtures::run_ledger(), fixtures::run_evidence(plan));
  output.citations[2].title += "!";
  EXPECT_EQ(verify_research_output(plan, output, kResearchClock).error(),
            "research output is invalid");

  planner::ResearchPlan broken = plan;
  broken.schema_version = 2;
  EXPECT_EQ(verify_research_output(broken, output, kResearchClock).error(),
            "research plan schema is unsupported");
}

}  // namespace
}  // namespace vask::execution::postconditions
