#include "execution/web/provider/coordinator/brave_attempt.hpp"

#include <algorithm>

#include "execution/web/retrieval/headless/brave_search.hpp"

namespace vask::execution::web::provider {
namespace {

using namespace std::chrono_literals;
using enum ProviderAttemptTerminalStatus;
using Clock = std::chrono::steady_clock;

// Kept back from the budget for removing the browser and its profile after the search.
constexpr auto kMaxCleanupMargin = 1500ms;

}  // namespace

ProviderAttemptTerminalStatus brave_failure_status(std::string_view code) {
  static constexpr std::pair<std::string_view, ProviderAttemptTerminalStatus> kStatuses[] = {
      {"headless_search_timeout", timeout},
      {"headless_browser_startup_timeout", timeout},
      {"headless_search_challenge", challenge},
      {"headless_search_cancelled", cancelled},
      {"headless_search_confirmed_no_results", confirmed_no_results},
      {"headless_search_no_results", provider_surface_incompatible},
      {"headless_search_dom_invalid", parser_failure},
      {"headless_search_url_invalid", security_failure},
      {"headless_cdp_url_invalid", security_failure},
  };
  for (const auto& [known, status] : kStatuses) {
    if (code == known) return status;
  }
  if (code.starts_with("headless_browser_") || code.starts_with("headless_cdp_")) return unavailable;
  return internal_failure;
}

ProviderAttemptExecution execute_brave_attempt(const ProviderSingleQueryPlan& plan,
                                               std::uint8_t attempt_order,
                                               std::chrono::nanoseconds budget,
                                               const std::string& overall_deadline_digest,
                                               const std::atomic<bool>* cancel,
                                               const std::vector<std::string>& browser_extra_arguments) {
  const Clock::time_point start = Clock::now();
  const auto positive = std::max(budget, std::chrono::nanoseconds(0));
  const auto margin = std::min<std::chrono::nanoseconds>(positive / 5, kMaxCleanupMargin);
  const auto search_budget =
      std::chrono::duration_cast<std::chrono::milliseconds>(positive - margin);
  retrieval::BraveSearchOutcome search = retrieval::retrieve_brave_sources_with_timeout_observed(
      plan.query, plan.max_results, search_budget, cancel, browser_extra_arguments);

  ProviderAttemptEnding ending;
  ending.owned_resource_cleanup_status = search.cleanup_status;
  if (search.outcome) {
    ending.terminal_status = completed_with_results;
    std::uint64_t order = 0;
    for (retrieval::SearchResultSnippet& card : *search.outcome) {
      ending.results.push_back({std::move(card.title), std::move(card.url),
                                std::move(card.snippet), std::move(card.source_timestamp), ++order});
    }
  } else {
    ending.terminal_status = brave_failure_status(search.outcome.error().code);
    ending.failure_code = std::string(search.outcome.error().code);
    ending.failure_message = std::move(search.outcome.error().message);
  }
  ending.elapsed_ms = whole_milliseconds(Clock::now() - start);
  return ProviderAttemptExecution::create(plan, PublicSearchProviderId::brave_search,
                                          attempt_order, whole_milliseconds(budget),
                                          overall_deadline_digest, std::move(ending));
}

}  // namespace vask::execution::web::provider
