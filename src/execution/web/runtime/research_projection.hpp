// The coordinator's answer to a research plan turned into what the research output is built
// from: one evidence record per distinct canonical source of each query, and a terminal ledger
// record per query. The plan's page-size and domain limits and the run's scalar-atom bound are
// enforced here, and every source is proved a member of the coordinator's own result set.
//
// A source whose scalar atoms break the per-record bound, or would take the run past 256, is
// left out (still counted in its query's retrievedSourceCount), and a query whose results make no
// source at all is recorded completed_no_results: one unusable page never ends the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "execution/direct/native_executor.hpp"
#include "execution/web/planner/research_evidence.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/web/provider/coordinator/research_attempt.hpp"
#include "execution/web/provider/provider_records.hpp"

namespace vask::execution::web::runtime {

inline constexpr std::uint64_t kMaxScalarAtomsPerExecution = 256;

struct ProjectedResearch {
  std::vector<planner::ResearchQueryTerminalRecord> ledger;
  std::vector<planner::ResearchEvidenceRecord> evidence;
};

// Errors (code; the message is research_query_failure's JSON):
// public_research_provider_query_ledger_invalid,
// public_research_selected_provider_terminal_invalid, public_research_provider_membership_failed,
// public_research_source_byte_capacity_exceeded, public_research_domain_capacity_exceeded,
// public_research_scalar_atom_invalid.
std::expected<ProjectedResearch, direct::NativeExecutionFailure> project_coordinated_research(
    const planner::ResearchPlan& plan,
    const std::vector<provider::CoordinatedProviderQueryResult>& query_results,
    const std::vector<provider::ProviderResultRecord>& records);

// `code` with the message {"planId","failureCode","diagnostic","queryTerminalLedger"} as compact
// JSON; the outcome is known.
direct::NativeExecutionFailure research_query_failure(
    const planner::ResearchPlan& plan, std::string_view code, std::string_view diagnostic,
    const std::vector<planner::ResearchQueryTerminalRecord>& ledger);

// Whether `record` stands behind `source` of query `query_id`: the record's evidence at the
// source's retrieval time agrees on canonicalUrl, title, text and sourceTimestamp.
bool provider_record_matches_source(const provider::ProviderResultRecord& record,
                                    std::string_view query_id,
                                    const retrieval::PublicSourceEvidence& source);

}  // namespace vask::execution::web::runtime
