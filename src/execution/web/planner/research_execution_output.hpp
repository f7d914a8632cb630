// What one public research run yields: the plan it ran, one terminal record per query, the search
// coordinator's receipts and selected results, the evidence with its scalar atoms, the distinct
// sources, citations, per-proposition coverage and a completion status. Built once at the end of
// a run and checked against its plan right then and whenever it is relied on later; the check
// recomputes everything that follows from the plan and the evidence. The provider receipts are
// the provider contract's to check, and elapsedMs is not checked.
//
// JSON: keys in declared order; unknown and repeated keys refused; optional members null when
// absent (providerCoordinatorReceipt left out); the provider lists default to empty.
// Pure apart from the clock (today's date for the plan's rules, and for coverage only when there is
// no evidence); any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/planner/evidence_coverage.hpp"
#include "execution/web/planner/research_evidence.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/web/planner/research_plan_error.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::planner {

enum class ResearchQueryTerminalStatus {
  completed_with_evidence,
  completed_no_results,
  dns_failure,
  timeout,
  deadline,
  rate_limit,
  blocked_retrieval,
  cancelled,
  internal_connector_failure,
  not_started_after_failure,
  not_started_before_deadline,
};

constexpr auto enum_texts(ResearchQueryTerminalStatus) {
  using enum ResearchQueryTerminalStatus;
  return std::to_array<foundation::EnumText<ResearchQueryTerminalStatus>>(
      {{completed_with_evidence, "completed_with_evidence"},
       {completed_no_results, "completed_no_results"},
       {dns_failure, "dns_failure"},
       {timeout, "timeout"},
       {deadline, "deadline"},
       {rate_limit, "rate_limit"},
       {blocked_retrieval, "blocked_retrieval"},
       {cancelled, "cancelled"},
       {internal_connector_failure, "internal_connector_failure"},
       {not_started_after_failure, "not_started_after_failure"},
       {not_started_before_deadline, "not_started_before_deadline"}});
}

enum class ResearchCompletionStatus { complete, evidence_insufficient };

constexpr auto enum_texts(ResearchCompletionStatus) {
  using enum ResearchCompletionStatus;
  return std::to_array<foundation::EnumText<ResearchCompletionStatus>>(
      {{complete, "complete"}, {evidence_insufficient, "evidence_insufficient"}});
}

// Coverage rests on retrieval, freshness and independence of sources, never on a reading of them.
enum class ResearchCoverageBasis { structural_retrieval_only };

constexpr auto enum_texts(ResearchCoverageBasis) {
  return std::to_array<foundation::EnumText<ResearchCoverageBasis>>(
      {{ResearchCoverageBasis::structural_retrieval_only, "structural_retrieval_only"}});
}

inline constexpr std::string_view kResearchEvidenceInsufficient = "research_evidence_insufficient";

struct ResearchQueryTerminalRecord {
  std::string query_id;
  ResearchQueryTerminalStatus terminal_status = ResearchQueryTerminalStatus::completed_no_results;
  std::uint8_t attempt_count = 0;
  std::uint64_t retrieved_source_count = 0;
  std::optional<std::string> failure_code;

  friend bool operator==(const ResearchQueryTerminalRecord&,
                         const ResearchQueryTerminalRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchQueryTerminalRecord;
    return closed_record("ResearchQueryTerminalRecord", required(&T::query_id, "queryId"),
                         required(&T::terminal_status, "terminalStatus"),
                         required(&T::attempt_count, "attemptCount"),
                         required(&T::retrieved_source_count, "retrievedSourceCount"),
                         optional(&T::failure_code, "failureCode").omit_when_absent());
  }
};

struct ResearchExecutionOutput {
  std::uint16_t schema_version = 0;
  std::string plan_id;
  std::vector<ResearchCandidate> candidates;
  std::optional<std::uint8_t> requested_candidate_count;
  std::optional<ResearchSelectionMode> selection_mode;
  std::optional<ResearchComparisonPolicy> comparison_policy;
  std::vector<ResearchProposition> propositions;
  ResearchLimits limits;
  ResearchCompletionStatus completion_status = ResearchCompletionStatus::evidence_insufficient;
  ResearchCoverageBasis coverage_basis = ResearchCoverageBasis::structural_retrieval_only;
  bool semantic_coverage_verified = false;
  std::optional<std::string> failure_code;
  std::vector<ResearchQuery> executed_queries;
  std::vector<ResearchQueryTerminalRecord> query_terminal_ledger;
  std::vector<provider::ProviderAttemptReceipt> provider_attempt_receipts;
  std::optional<provider::ProviderCoordinatorReceipt> provider_coordinator_receipt;
  std::vector<provider::ProviderResultRecord> provider_result_records;
  std::vector<retrieval::PublicSourceEvidence> sources;
  std::vector<ResearchEvidenceRecord> evidence;
  std::vector<EvidenceCoverage> coverage;
  std::vector<ResearchCitation> citations;
  std::uint64_t elapsed_ms = 0;

  friend bool operator==(const ResearchExecutionOutput&, const ResearchExecutionOutput&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchExecutionOutput;
    return closed_record(
        "ResearchExecutionOutput", required(&T::schema_version, "schemaVersion"),
        required(&T::plan_id, "planId"), required(&T::candidates, "candidates"),
        optional(&T::requested_candidate_count, "requestedCandidateCount"),
        optional(&T::selection_mode, "selectionMode").also_read_as("selection_mode"),
        optional(&T::comparison_policy, "comparisonPolicy"),
        required(&T::propositions, "propositions"), required(&T::limits, "limits"),
        required(&T::completion_status, "completionStatus"),
        required(&T::coverage_basis, "coverageBasis"),
        required(&T::semantic_coverage_verified, "semanticCoverageVerified"),
        optional(&T::failure_code, "failureCode"),
        required(&T::executed_queries, "executedQueries"),
        required(&T::query_terminal_ledger, "queryTerminalLedger"),
        defaulted(&T::provider_attempt_receipts, "providerAttemptReceipts"),
        optional(&T::provider_coordinator_receipt, "providerCoordinatorReceipt").omit_when_absent(),
        defaulted(&T::provider_result_records, "providerResultRecords"),
        required(&T::sources, "sources"), required(&T::evidence, "evidence"),
        required(&T::coverage, "coverage"), required(&T::citations, "citations"),
        required(&T::elapsed_ms, "elapsedMs"));
  }

  // The output of a run of `plan`, which is only read; everything else is taken over. The ledger
  // and the evidence must be in their final order: nothing is reordered or filtered.
  // Errors: the plan's own ResearchPlanError; InvalidOutput when the result fails
  // validate_against. Insufficient evidence is no error: completionStatus says so.
  static std::expected<ResearchExecutionOutput, ResearchPlanError> build_with_provider_receipts(
      const ResearchPlan& plan, std::vector<ResearchQueryTerminalRecord> ledger,
      std::vector<provider::ProviderAttemptReceipt> attempt_receipts,
      std::optional<provider::ProviderCoordinatorReceipt> coordinator_receipt,
      std::vector<provider::ProviderResultRecord> result_records,
      std::vector<ResearchEvidenceRecord> evidence, std::uint64_t elapsed_ms,
      const foundation::Clock& clock);

  // Whether this output is the one its evidence and `plan` give. Errors: the plan's own error
  // unchanged; every other inconsistency InvalidOutput, with no finer reason.
  std::expected<void, ResearchPlanError> validate_against(const ResearchPlan& plan,
                                                          const foundation::Clock& clock) const;
};

}  // namespace vask::execution::web::planner
