#include "execution/web/runtime/research_projection.hpp"

#include <fmt/format.h>

#include <limits>
#include <set>
#include <tuple>

#include "execution/web/planner/origin_identity.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/clock.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::runtime {

namespace {

using planner::ResearchQueryTerminalStatus;
using provider::ProviderAttemptTerminalStatus;

constexpr std::string_view kLedgerInvalid = "public_research_provider_query_ledger_invalid";

struct Accumulator {
  std::vector<planner::ResearchEvidenceRecord> evidence;
  std::set<std::tuple<std::string, std::string, std::string>> query_sources;
  std::set<std::pair<std::string, std::string>> sources;
  std::set<std::string> domains;
  std::uint64_t atoms = 0;
};

std::uint8_t maximum_attempts(std::uint8_t max_retries) {
  return max_retries >= 255 ? 255 : static_cast<std::uint8_t>(max_retries + 1);
}

bool atom_bound_exceeded(std::uint64_t total, std::uint64_t more) {
  return more > kMaxScalarAtomsPerExecution || total > kMaxScalarAtomsPerExecution - more;
}

}  // namespace

direct::NativeExecutionFailure research_query_failure(
    const planner::ResearchPlan& plan, std::string_view code, std::string_view diagnostic,
    const std::vector<planner::ResearchQueryTerminalRecord>& ledger) {
  foundation::Json message = foundation::Json::object();
  message["planId"] = plan.plan_id;
  message["failureCode"] = std::string(code);
  message["diagnostic"] = std::string(diagnostic);
  message["queryTerminalLedger"] = foundation::write_json_value(ledger);
  return failure(std::string(code), foundation::write_compact_json(message));
}

bool provider_record_matches_source(const provider::ProviderResultRecord& record,
                                    std::string_view query_id,
                                    const retrieval::PublicSourceEvidence& source) {
  if (record.query_id != query_id) return false;
  const retrieval::SearchResultSnippet snippet{record.title, record.canonical_url, record.snippet,
                                               record.source_timestamp};
  const auto made = snippet.source_evidence_at(source.retrieved_at_unix_ms);
  return made && made->canonical_url == source.canonical_url && made->title == source.title &&
         made->text == source.text && made->source_timestamp == source.source_timestamp;
}

std::expected<ProjectedResearch, direct::NativeExecutionFailure> project_coordinated_research(
    const planner::ResearchPlan& plan,
    const std::vector<provider::CoordinatedProviderQueryResult>& query_results,
    const std::vector<provider::ProviderResultRecord>& records) {
  ProjectedResearch projected;
  Accumulator admitted;
  const auto fail = [&](std::string_view code, std::string_view diagnostic) {
    return std::unexpected(research_query_failure(plan, code, diagnostic, projected.ledger));
  };
  if (query_results.size() != plan.queries.size()) {
    return fail(kLedgerInvalid,
                "the selected provider batch does not account for every accepted query");
  }
  for (std::size_t position = 0; position < plan.queries.size(); ++position) {
    const planner::ResearchQuery& query = plan.queries[position];
    const provider::CoordinatedProviderQueryResult& result = query_results[position];
    if (result.query_id != query.query_id || result.attempt_count < 1 ||
        result.attempt_count > maximum_attempts(plan.limits.max_retries)) {
      return fail(kLedgerInvalid,
                  "the selected provider query ledger does not match the accepted plan");
    }
    const bool no_results =
        result.terminal_status == ProviderAttemptTerminalStatus::confirmed_no_results;
    if ((no_results && !result.adapter_results.empty()) ||
        (!no_results &&
         result.terminal_status != ProviderAttemptTerminalStatus::completed_with_results)) {
      return fail("public_research_selected_provider_terminal_invalid",
                  "the selected provider batch contains a non-evidentiary terminal state");
    }
    std::vector<retrieval::PublicSourceEvidence> sources;
    for (const retrieval::SearchResultSnippet& snippet : result.adapter_results) {
      if (auto source = snippet.source_evidence_at(foundation::unix_time_ms_u64())) {
        sources.push_back(std::move(*source));
      }
    }
    if (sources.empty()) {
      projected.ledger.push_back({query.query_id, ResearchQueryTerminalStatus::completed_no_results,
                                  result.attempt_count, 0, std::nullopt});
      continue;
    }
    for (const retrieval::PublicSourceEvidence& source : sources) {
      bool member = false;
      for (const provider::ProviderResultRecord& record : records) {
        if (provider_record_matches_source(record, query.query_id, source)) {
          member = true;
          break;
        }
      }
      if (!member) {
        return fail("public_research_provider_membership_failed",
                    "canonical evidence is not a member of the selected provider result set");
      }
    }
    const std::uint64_t source_count = sources.size();
    for (retrieval::PublicSourceEvidence& source : sources) {
      auto triple = std::make_tuple(query.query_id, source.canonical_origin, source.text_digest);
      if (admitted.query_sources.contains(triple)) continue;
      if (source.retrieved_bytes > plan.limits.max_page_bytes) {
        return fail("public_research_source_byte_capacity_exceeded",
                    fmt::format("canonical source bytes {} exceed the per-source maximum {}",
                                source.retrieved_bytes, plan.limits.max_page_bytes));
      }
      std::pair<std::string, std::string> pair{source.canonical_origin, source.text_digest};
      const bool seen_elsewhere = admitted.sources.contains(pair);
      std::string domain;
      if (!seen_elsewhere) {
        domain = planner::normalized_origin_identity(source.canonical_origin);
        if (!admitted.domains.contains(domain) &&
            admitted.domains.size() >= plan.limits.max_domains) {
          return fail("public_research_domain_capacity_exceeded",
                      fmt::format("canonical research domains exceed the maximum {}",
                                  plan.limits.max_domains));
        }
      }
      auto record = planner::try_evidence_record(query, std::move(source));
      if (!record) {
        if (record.error() == observations::ResearchScalarAtomError::AtomCountBoundExceeded) {
          continue;
        }
        return fail("public_research_scalar_atom_invalid",
                    observations::message_of(record.error()));
      }
      if (atom_bound_exceeded(admitted.atoms, record->scalar_atoms.size())) continue;
      if (!seen_elsewhere) admitted.domains.insert(domain);
      admitted.sources.insert(std::move(pair));
      admitted.query_sources.insert(std::move(triple));
      admitted.atoms += record->scalar_atoms.size();
      admitted.evidence.push_back(std::move(*record));
    }
    projected.ledger.push_back({query.query_id,
                                ResearchQueryTerminalStatus::completed_with_evidence,
                                result.attempt_count, source_count, std::nullopt});
  }
  projected.evidence = std::move(admitted.evidence);
  return projected;
}

}  // namespace vask::execution::web::runtime
