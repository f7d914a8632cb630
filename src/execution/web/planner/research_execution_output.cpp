#include "execution/web/planner/research_execution_output.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "execution/web/observations/research_scalar_atom.hpp"
#include "execution/web/observations/scalar_atom_derivation.hpp"
#include "execution/web/planner/origin_identity.hpp"

namespace vask::execution::web::planner {
namespace {

using Check = std::expected<void, ResearchPlanError>;

constexpr std::uint16_t kSchemaVersion = 1;
constexpr std::size_t kMaxScalarAtomsPerRun = 256;

bool is_insufficient(const std::vector<EvidenceCoverage>& coverage) {
  return std::ranges::any_of(
      coverage, [](const EvidenceCoverage& entry) { return entry.required && !entry.covered; });
}

bool copies_plan(const ResearchExecutionOutput& output, const ResearchPlan& plan) {
  return output.schema_version == kSchemaVersion && output.plan_id == plan.plan_id &&
         output.candidates == plan.candidates &&
         output.requested_candidate_count == plan.requested_candidate_count &&
         output.selection_mode == plan.selection_mode &&
         output.comparison_policy == plan.comparison_policy &&
         output.propositions == plan.propositions && output.limits == plan.limits &&
         !output.semantic_coverage_verified && output.executed_queries == plan.queries;
}

bool valid_ledger(const ResearchExecutionOutput& output, const ResearchPlan& plan) {
  const auto& ledger = output.query_terminal_ledger;
  if (ledger.size() != plan.queries.size()) return false;
  for (std::size_t i = 0; i < ledger.size(); ++i) {
    const ResearchQueryTerminalRecord& record = ledger[i];
    const bool status_fits =
        (record.terminal_status == ResearchQueryTerminalStatus::completed_with_evidence &&
         record.retrieved_source_count >= 1) ||
        (record.terminal_status == ResearchQueryTerminalStatus::completed_no_results &&
         record.retrieved_source_count == 0);
    if (record.query_id != plan.queries[i].query_id || !status_fits || record.attempt_count < 1 ||
        record.attempt_count > plan.limits.max_retries + 1 ||
        record.retrieved_source_count > plan.limits.max_results_per_query || record.failure_code) {
      return false;
    }
  }
  return true;
}

bool valid_sources(const ResearchExecutionOutput& output, const ResearchPlan& plan) {
  if (output.sources != unique_sources(output.evidence)) return false;
  return std::ranges::all_of(output.sources, [&](const retrieval::PublicSourceEvidence& source) {
    return source.validate_integrity() && source.retrieved_bytes <= plan.limits.max_page_bytes;
  });
}

bool within_run_bounds(const ResearchExecutionOutput& output, const ResearchPlan& plan) {
  std::size_t atoms = 0;
  std::set<std::string> identities;
  for (const ResearchEvidenceRecord& record : output.evidence) {
    atoms += record.scalar_atoms.size();
    identities.insert(normalized_origin_identity(record.source.canonical_origin));
  }
  return atoms <= kMaxScalarAtomsPerRun && identities.size() <= plan.limits.max_domains;
}

bool valid_evidence(const ResearchExecutionOutput& output, const ResearchPlan& plan) {
  std::map<std::string_view, std::size_t> ledger_index;
  for (std::size_t i = 0; i < output.query_terminal_ledger.size(); ++i) {
    ledger_index.emplace(output.query_terminal_ledger[i].query_id, i);
  }
  std::set<std::string_view> evidence_ids;
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> triples;
  std::map<std::string_view, std::uint64_t> per_query;
  for (std::size_t i = 0; i < output.evidence.size(); ++i) {
    const ResearchEvidenceRecord& record = output.evidence[i];
    const retrieval::PublicSourceEvidence& source = record.source;
    const std::uint64_t seen = ++per_query[record.query_id];
    if (!source.validate_integrity() ||
        !observations::verify_research_scalar_atoms(record.evidence_id, source,
                                                    record.scalar_atoms) ||
        !evidence_ids.insert(record.evidence_id).second ||
        !triples.emplace(record.query_id, source.canonical_origin, source.text_digest).second) {
      return false;
    }
    // The ledger mirrors the plan's queries position by position (checked before), so one lookup
    // finds the plan query, the executed query and the ledger record alike.
    const auto found = ledger_index.find(record.query_id);
    if (found == ledger_index.end()) return false;
    const ResearchQuery& query = plan.queries[found->second];
    if (seen > output.query_terminal_ledger[found->second].retrieved_source_count ||
        record.proposition_ids != query.proposition_ids ||
        record.evidence_id !=
            evidence_id(record.query_id, source.canonical_origin, source.text_digest) ||
        output.citations[i] != citation_of(record)) {
      return false;
    }
  }
  return true;
}

bool valid_status(const ResearchExecutionOutput& output,
                  const std::vector<EvidenceCoverage>& coverage) {
  if (is_insufficient(coverage)) {
    return output.completion_status == ResearchCompletionStatus::evidence_insufficient &&
           output.failure_code == kResearchEvidenceInsufficient;
  }
  return output.completion_status == ResearchCompletionStatus::complete && !output.failure_code;
}

}  // namespace

std::expected<ResearchExecutionOutput, ResearchPlanError>
ResearchExecutionOutput::build_with_provider_receipts(
    const ResearchPlan& plan, std::vector<ResearchQueryTerminalRecord> ledger,
    std::vector<provider::ProviderAttemptReceipt> attempt_receipts,
    std::optional<provider::ProviderCoordinatorReceipt> coordinator_receipt,
    std::vector<provider::ProviderResultRecord> result_records,
    std::vector<ResearchEvidenceRecord> evidence, std::uint64_t elapsed_ms,
    const foundation::Clock& clock) {
  if (auto valid = plan.validate_internal(true, clock); !valid) {
    return std::unexpected(valid.error());
  }
  ResearchExecutionOutput output;
  output.schema_version = kSchemaVersion;
  output.plan_id = plan.plan_id;
  output.candidates = plan.candidates;
  output.requested_candidate_count = plan.requested_candidate_count;
  output.selection_mode = plan.selection_mode;
  output.comparison_policy = plan.comparison_policy;
  output.propositions = plan.propositions;
  output.limits = plan.limits;
  output.coverage = coverage_matrix(plan.propositions, evidence, clock);
  if (is_insufficient(output.coverage)) {
    output.completion_status = ResearchCompletionStatus::evidence_insufficient;
    output.failure_code = std::string(kResearchEvidenceInsufficient);
  } else {
    output.completion_status = ResearchCompletionStatus::complete;
  }
  output.coverage_basis = ResearchCoverageBasis::structural_retrieval_only;
  output.semantic_coverage_verified = false;
  output.executed_queries = plan.queries;
  output.query_terminal_ledger = std::move(ledger);
  output.provider_attempt_receipts = std::move(attempt_receipts);
  output.provider_coordinator_receipt = std::move(coordinator_receipt);
  output.provider_result_records = std::move(result_records);
  output.sources = unique_sources(evidence);
  output.citations = citations_of(evidence);
  output.evidence = std::move(evidence);
  output.elapsed_ms = elapsed_ms;
  if (auto valid = output.validate_against(plan, clock); !valid) {
    return std::unexpected(valid.error());
  }
  return output;
}

std::expected<void, ResearchPlanError> ResearchExecutionOutput::validate_against(
    const ResearchPlan& plan, const foundation::Clock& clock) const {
  if (auto valid = plan.validate_internal(true, clock); !valid) return valid;
  const auto invalid = [] { return std::unexpected(ResearchPlanError::InvalidOutput); };
  if (!copies_plan(*this, plan) || !valid_ledger(*this, plan) ||
      citations.size() != evidence.size() || coverage.size() != plan.propositions.size() ||
      !valid_sources(*this, plan) || !within_run_bounds(*this, plan) ||
      !valid_evidence(*this, plan)) {
    return invalid();
  }
  const std::vector<EvidenceCoverage> recomputed =
      coverage_matrix(plan.propositions, evidence, clock);
  if (recomputed != coverage || !valid_status(*this, recomputed)) return invalid();
  return {};
}

}  // namespace vask::execution::web::planner
