// The structural check of a public research run, as its postcondition verifier reports it: the
// output re-checked against its plan, and the counts of required, covered and uncovered
// propositions with the citation count. Only written, as a JSON value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "execution/postconditions/postcondition_result.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"

namespace vask::execution::postconditions {

struct ResearchPostconditionEvidence {
  std::uint16_t schema_version = 1;
  std::string plan_id;
  bool retrieval_contract_verified = true;
  web::planner::ResearchCompletionStatus structural_retrieval_status =
      web::planner::ResearchCompletionStatus::complete;
  bool semantic_coverage_verified = false;
  std::uint64_t required_proposition_count = 0;
  std::uint64_t structurally_covered_required_proposition_count = 0;
  std::vector<std::string> structurally_uncovered_required_proposition_ids;  // coverage order
  std::uint64_t citation_count = 0;
  bool evidence_insufficient = false;

  friend bool operator==(const ResearchPostconditionEvidence&,
                         const ResearchPostconditionEvidence&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchPostconditionEvidence;
    return closed_record("ResearchPostconditionEvidence",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::plan_id, "planId"),
                         required(&T::retrieval_contract_verified, "retrievalContractVerified"),
                         required(&T::structural_retrieval_status, "structuralRetrievalStatus"),
                         required(&T::semantic_coverage_verified, "semanticCoverageVerified"),
                         required(&T::required_proposition_count, "requiredPropositionCount"),
                         required(&T::structurally_covered_required_proposition_count,
                                  "structurallyCoveredRequiredPropositionCount"),
                         required(&T::structurally_uncovered_required_proposition_ids,
                                  "structurallyUncoveredRequiredPropositionIds"),
                         required(&T::citation_count, "citationCount"),
                         required(&T::evidence_insufficient, "evidenceInsufficient"));
  }
};

// The evidence of `output` run for `plan`, after ResearchExecutionOutput::validate_against
// (`clock` gives today for the plan's rules). Errors: the ResearchPlanError's display text, or
// "research postcondition evidence is inconsistent".
PostconditionResult<ResearchPostconditionEvidence> verify_research_output(
    const web::planner::ResearchPlan& plan, const web::planner::ResearchExecutionOutput& output,
    const foundation::Clock& clock);

}  // namespace vask::execution::postconditions
