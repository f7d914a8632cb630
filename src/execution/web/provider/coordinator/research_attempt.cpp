#include "execution/web/provider/coordinator/research_attempt.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "network/airgap.hpp"

namespace vask::execution::web::provider {
namespace {

using namespace std::chrono_literals;
using enum ProviderAttemptTerminalStatus;
using Cleanup = ProviderOwnedResourceCleanupStatus;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kEndedEarly = "the provider attempt ended before every query completed";

bool retryable(ProviderAttemptTerminalStatus status) {
  return status == rate_limited || status == unavailable || status == timeout;
}

// The stronger of two clean-up states: failed > not_established > verified > not_required.
Cleanup stronger(Cleanup a, Cleanup b) {
  const auto rank = [](Cleanup c) {
    switch (c) {
      case Cleanup::failed: return 3;
      case Cleanup::not_established: return 2;
      case Cleanup::verified: return 1;
      case Cleanup::not_required: break;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

struct Stop {
  ProviderAttemptTerminalStatus status{};
  std::optional<std::string> code;
  std::optional<std::string> message;
  std::optional<std::string> ledger_code;  // for the queries not started
};

// A stop seen before a query starts: cancellation, or air-gap mode with its own code.
std::optional<Stop> stop_before_query(const std::atomic<bool>* cancel) {
  if (network::airgap::air_gap_mode_active()) {
    return Stop{cancelled, network::airgap::kAirGapRefusalCode, std::string(kEndedEarly),
                network::airgap::kAirGapRefusalCode};
  }
  if (cancel != nullptr && cancel->load(std::memory_order_acquire)) {
    return Stop{cancelled, "public_search_cancelled", std::string(kEndedEarly),
                "public_search_cancelled"};
  }
  return std::nullopt;
}

}  // namespace

ProviderResearchAttemptExecution execute_research_provider_attempt(
    const ProviderResearchPlan& plan, PublicSearchProviderId provider, std::uint8_t attempt_order,
    std::chrono::nanoseconds budget, const std::atomic<bool>* cancel,
    const ProviderAdapters& adapters) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::max(budget, std::chrono::nanoseconds(0));
  const ProviderAdapter& adapter = adapters.for_provider(provider);
  const bool primary = provider == PublicSearchProviderId::duckduckgo_lite;
  const std::size_t count = plan.queries.size();

  ProviderResearchAttemptExecution execution;
  ProviderAttemptReceipt& receipt = execution.receipt;
  std::set<std::pair<std::string, std::string>> seen;
  Cleanup cleanup = Cleanup::not_required;
  bool requested = false;
  std::size_t confirmed = 0;
  std::optional<Stop> stop;
  std::size_t first_unstarted = count;

  for (std::size_t i = 0; i < count && !stop; ++i) {
    const ProviderPlanQuery& query = plan.queries[i];
    stop = stop_before_query(cancel);
    if (!stop && Clock::now() >= deadline) {
      stop = Stop{timeout, "public_search_provider_budget_exceeded", std::string(kEndedEarly),
                  "public_search_provider_budget_exceeded"};
    }
    if (stop) {
      first_unstarted = i;
      break;
    }
    std::uint8_t tries = 0;
    std::optional<ProviderAttemptExecution> last;
    for (std::uint8_t t = 0;; ++t) {
      const auto remaining = std::max<Clock::duration>(deadline - Clock::now(), 0ns);
      if (remaining == Clock::duration::zero()) break;
      tries = static_cast<std::uint8_t>(std::min(tries + 1, 255));
      std::chrono::nanoseconds share = remaining / static_cast<long>(count - i);
      if (share <= 1ms) share = 1ms;
      const std::uint64_t share_ms = std::max<std::uint64_t>(whole_milliseconds(share), 2);
      auto query_plan = ProviderSingleQueryPlan::create(
          query.query_id, query.query, "und", plan.max_results_per_query, 1, plan.max_retries,
          share_ms, primary ? share_ms - 1 : 1, primary ? 1 : share_ms - 1);
      if (!query_plan) break;  // never for a plan that ProviderResearchPlan::create accepted
      last = adapter(*query_plan, attempt_order, share, plan.overall_deadline_digest, cancel);
      requested = true;
      if (!primary) cleanup = stronger(cleanup, last->receipt.owned_resource_cleanup_status);
      if (!retryable(last->receipt.terminal_status) || t >= plan.max_retries) break;
    }
    if (!last) {
      stop = Stop{timeout, "public_search_provider_budget_exceeded",
                  "the provider query had no executable budget",
                  "public_search_provider_budget_exceeded"};
      first_unstarted = i;
      break;
    }
    const ProviderAttemptTerminalStatus status = last->receipt.terminal_status;
    std::uint64_t rejected = 0;
    for (const auto& [reason, number] : last->receipt.rejected_result_counts) {
      receipt.rejected_result_counts[reason] += number;
      rejected += number;
    }
    receipt.query_terminal_ledger.push_back({query.query_id, plan.canonical_query_digests[i],
                                             status, tries, last->records.size(), rejected,
                                             last->failure_code});
    for (ProviderResultRecord& record : last->records) {
      if (seen.emplace(record.query_id, record.canonical_url).second) {
        execution.records.push_back(std::move(record));
      }
    }
    execution.query_results.push_back(
        {query.query_id, std::move(last->adapter_results), status, tries});
    if (status == confirmed_no_results) ++confirmed;
    if (status != completed_with_results && status != confirmed_no_results) {
      stop = Stop{status, last->failure_code, last->failure_message,
                  last->failure_code.value_or("public_search_provider_attempt_terminal")};
      first_unstarted = i + 1;
    }
  }

  if (stop) {
    for (std::size_t k = first_unstarted; k < count; ++k) {
      receipt.query_terminal_ledger.push_back({plan.queries[k].query_id,
                                               plan.canonical_query_digests[k],
                                               not_started_after_terminal, 0, 0, 0,
                                               stop->ledger_code});
    }
    receipt.terminal_status = stop->status;
    execution.failure_code = stop->code;
    execution.failure_message = stop->message;
  } else if (confirmed == count || (primary && confirmed > 0)) {
    receipt.terminal_status = confirmed_no_results;
  } else {
    receipt.terminal_status = completed_with_results;
  }

  stamp_attempt_receipt(receipt, provider, attempt_order,
                        {plan.query_plan_digest, plan.canonical_query_digests,
                         plan.max_results_per_query, plan.max_retries, plan.retry_contract_digest},
                        whole_milliseconds(budget), plan.overall_deadline_digest);
  receipt.result_count = execution.records.size();
  receipt.canonical_result_set_digest = canonical_result_set_digest(execution.records);
  receipt.owned_resource_cleanup_status =
      primary ? Cleanup::not_required : (requested ? cleanup : Cleanup::not_established);
  receipt.elapsed_ms = whole_milliseconds(Clock::now() - start);
  return execution;
}

}  // namespace vask::execution::web::provider
