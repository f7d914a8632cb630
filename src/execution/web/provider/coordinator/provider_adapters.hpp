// The two search providers as the coordinator calls them: one adapter per provider, each running
// one attempt for one single-query plan, and the settings that say where the providers are
// reached. The table is a value: the coordinator takes it as a parameter, production uses
// provider_adapters(), and tests may replace either entry.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "execution/web/duckduckgo/duckduckgo_settings.hpp"
#include "execution/web/provider/provider_attempt_execution.hpp"
#include "execution/web/provider/provider_plans.hpp"

namespace vask::execution::web::provider {

// Where the providers are reached. The defaults are the product's; tests pass their own hosts,
// routes and resolver, and arguments for a stand-in browser. No user setting reaches them.
struct PublicSearchSettings {
  duckduckgo::DuckDuckGoSettings duckduckgo;
  std::vector<std::string> browser_extra_arguments;
};

// One attempt for one single-query plan: attempt order, budget, deadline digest and the optional
// cancellation flag. Never fails; blocks until the attempt ends, within its budget.
using ProviderAdapter = std::function<ProviderAttemptExecution(
    const ProviderSingleQueryPlan& plan, std::uint8_t attempt_order, std::chrono::nanoseconds budget,
    const std::string& overall_deadline_digest, const std::atomic<bool>* cancel)>;

struct ProviderAdapters {
  ProviderAdapter duckduckgo;
  ProviderAdapter brave;

  const ProviderAdapter& for_provider(PublicSearchProviderId provider) const {
    return provider == PublicSearchProviderId::duckduckgo_lite ? duckduckgo : brave;
  }
};

// The real adapters (execute_duckduckgo_attempt and execute_brave_attempt) bound to `settings`.
ProviderAdapters provider_adapters(const PublicSearchSettings& settings = {});

}  // namespace vask::execution::web::provider
