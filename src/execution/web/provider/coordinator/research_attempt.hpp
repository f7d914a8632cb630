// One provider attempt over every query of a research plan, inside one budget: the queries are
// sent one after another, each as its own single-query plan with its share of the time left,
// retried once where the plan allows, and merged into one ledger, one deduplicated record list
// and one receipt. The attempt stops early on cancellation or air-gap mode, on a spent budget,
// or at the first query that ends in a status other than results or confirmed no results.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "execution/web/provider/provider_plans.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::provider {

// How one plan query fared inside a research attempt; one per query that reached a provider.
struct CoordinatedProviderQueryResult {
  std::string query_id;
  std::vector<retrieval::SearchResultSnippet> adapter_results;  // of the last request
  ProviderAttemptTerminalStatus terminal_status{};
  std::uint8_t attempt_count = 0;
};

struct ProviderResearchAttemptExecution {
  std::vector<CoordinatedProviderQueryResult> query_results;
  std::vector<ProviderResultRecord> records;
  ProviderAttemptReceipt receipt;
  std::optional<std::string> failure_code;
  std::optional<std::string> failure_message;
};

// Runs `provider`'s attempt `attempt_order` over `plan` within `budget`, through `adapters`.
// Never fails; blocks until done.
ProviderResearchAttemptExecution execute_research_provider_attempt(
    const ProviderResearchPlan& plan, PublicSearchProviderId provider, std::uint8_t attempt_order,
    std::chrono::nanoseconds budget, const std::atomic<bool>* cancel,
    const ProviderAdapters& adapters);

}  // namespace vask::execution::web::provider
