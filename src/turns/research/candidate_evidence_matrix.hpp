// The candidate evidence matrix of a verified comparison: one row per plan candidate, one cell per
// comparison dimension, each cell showing the evidence bound to that candidate's proposition and
// its resolved scalar observation. Rows that are fully verified and carry the observations the
// comparison policy needs are eligible and ranked by the policy's ranking observation. Applying
// it writes the matrix, the ranked rows and the research disposition into the projection. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "turns/research/resolved_research_observations.hpp"

namespace vask::turns::runtime {

struct CandidateEvidenceCell {
  std::string proposition_id;
  std::string dimension_id;
  std::vector<std::string> evidence_ids;  // bound while the proposition is supported, id order
  std::vector<std::string> canonical_origins;
  std::vector<std::string> source_timestamps;
  std::optional<ResolvedResearchObservation> resolved_observation;
  bool verified = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CandidateEvidenceCell;
    return closed_record("CandidateEvidenceCell", required(&T::proposition_id, "propositionId"),
                         required(&T::dimension_id, "dimensionId"),
                         required(&T::evidence_ids, "evidenceIds"),
                         required(&T::canonical_origins, "canonicalOrigins"),
                         required(&T::source_timestamps, "sourceTimestamps"),
                         optional(&T::resolved_observation, "resolvedObservation"),
                         required(&T::verified, "verified"));
  }
};

struct CandidateEvidenceRow {
  std::string candidate_id;
  std::string name;
  std::string location;
  std::vector<CandidateEvidenceCell> cells;  // one per dimension template, plan order
  bool eligible = false;
  std::optional<std::uint64_t> rank;  // 1-based among eligible rows
  std::optional<ResolvedResearchObservation> ranking_observation;
  std::optional<ResolvedResearchObservation> sample_count_observation;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CandidateEvidenceRow;
    return closed_record("CandidateEvidenceRow", required(&T::candidate_id, "candidateId"),
                         required(&T::name, "name"), required(&T::location, "location"),
                         required(&T::cells, "cells"), required(&T::eligible, "eligible"),
                         optional(&T::rank, "rank"),
                         optional(&T::ranking_observation, "rankingObservation"),
                         optional(&T::sample_count_observation, "sampleCountObservation"));
  }
};

struct CandidateEvidenceMatrix {
  std::uint16_t schema_version = 1;
  std::uint64_t requested_candidate_count = 0;  // the plan's, else its number of candidates
  std::uint64_t eligible_candidate_count = 0;
  std::string ranking_provider;
  std::optional<std::string> ranking_scale;
  std::optional<std::string> ranking_unit;
  bool comparable_ranking_basis = false;  // some row is eligible
  // Every required plan proposition is supported and at least the requested count (and one) of
  // rows are eligible.
  bool complete = false;
  std::vector<CandidateEvidenceRow> rows;  // plan candidate order

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CandidateEvidenceMatrix;
    return closed_record(
        "CandidateEvidenceMatrix", required(&T::schema_version, "schemaVersion"),
        required(&T::requested_candidate_count, "requestedCandidateCount"),
        required(&T::eligible_candidate_count, "eligibleCandidateCount"),
        required(&T::ranking_provider, "rankingProvider"),
        optional(&T::ranking_scale, "rankingScale"), optional(&T::ranking_unit, "rankingUnit"),
        required(&T::comparable_ranking_basis, "comparableRankingBasis"),
        required(&T::complete, "complete"), required(&T::rows, "rows"));
  }
};

// The matrix of `plan` over `projection` and its accepted `mapping`; nothing for a plan without
// candidates. `clock` gives today's date for the plan's validation. Errors: the policy's, the
// adjudication's and the observation resolution's sentences unchanged, or "the candidate evidence
// plan is invalid", "candidate ranking has no frozen comparison policy", "the candidate evidence
// mapping is not canonical", "the candidate evidence citations are unavailable", "candidate
// ranking has no frozen dimension templates", "the candidate dimension matrix is incomplete".
std::expected<std::optional<CandidateEvidenceMatrix>, std::string_view>
build_candidate_evidence_matrix(const execution::web::planner::ResearchPlan& plan,
                                const foundation::Json& projection,
                                const foundation::Json& mapping, const foundation::Clock& clock);

// Writes the matrix into `projection` ("candidateEvidenceMatrix", "rankedCandidates" in plan
// order, and the research disposition: "SUPPORTED_ANSWER" when complete, otherwise the evidence
// insufficiency fields) and returns whether it is complete; nothing, with the projection
// unchanged, when no matrix applies. Errors: those of the build; the projection is then unchanged.
std::expected<std::optional<bool>, std::string_view> apply_candidate_evidence_matrix_to_projection(
    const execution::web::planner::ResearchPlan& plan, foundation::Json& projection,
    const foundation::Json& mapping, const foundation::Clock& clock);

}  // namespace vask::turns::runtime
