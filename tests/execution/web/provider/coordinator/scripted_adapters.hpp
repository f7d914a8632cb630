// Provider adapters that answer from a script instead of the network: each call takes the next
// scripted ending (the last one repeats) and records the plan and budget it was given.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "execution/web/provider/coordinator/provider_adapters.hpp"

namespace vask::execution::web::provider::scripted {

inline ProviderAttemptEnding results(std::size_t count, const std::string& site = "site") {
  ProviderAttemptEnding ending;
  ending.terminal_status = ProviderAttemptTerminalStatus::completed_with_results;
  for (std::size_t i = 1; i <= count; ++i) {
    ending.results.push_back({"Title " + std::to_string(i),
                              "https://" + site + std::to_string(i) + ".example/", "Snippet",
                              std::nullopt, i});
  }
  return ending;
}

inline ProviderAttemptEnding none() {
  ProviderAttemptEnding ending;
  ending.terminal_status = ProviderAttemptTerminalStatus::confirmed_no_results;
  return ending;
}

inline ProviderAttemptEnding failure(ProviderAttemptTerminalStatus status, std::string code) {
  ProviderAttemptEnding ending;
  ending.terminal_status = status;
  ending.failure_code = code;
  ending.failure_message = "scripted " + code;
  return ending;
}

struct ScriptedProvider {
  PublicSearchProviderId provider;
  std::vector<ProviderAttemptEnding> endings;
  std::function<void()> during;  // runs inside each call, e.g. to spend time
  std::vector<ProviderSingleQueryPlan> plans;
  std::vector<std::chrono::nanoseconds> budgets;

  ProviderAdapter adapter() {
    return [this](const ProviderSingleQueryPlan& plan, std::uint8_t order,
                  std::chrono::nanoseconds budget, const std::string& deadline_digest,
                  const std::atomic<bool>*) {
      const auto started = std::chrono::steady_clock::now();
      ProviderAttemptEnding ending = endings[std::min(plans.size(), endings.size() - 1)];
      plans.push_back(plan);
      budgets.push_back(budget);
      if (during) during();
      if (provider == PublicSearchProviderId::brave_search) {
        ending.owned_resource_cleanup_status = ProviderOwnedResourceCleanupStatus::verified;
      }
      ending.elapsed_ms = whole_milliseconds(std::chrono::steady_clock::now() - started);
      return ProviderAttemptExecution::create(plan, provider, order, whole_milliseconds(budget),
                                              deadline_digest, std::move(ending));
    };
  }
};

struct ScriptedAdapters {
  ScriptedProvider primary{PublicSearchProviderId::duckduckgo_lite, {results(2)}, {}, {}, {}};
  ScriptedProvider fallback{PublicSearchProviderId::brave_search, {results(2, "brave")}, {}, {}, {}};

  ProviderAdapters table() { return {primary.adapter(), fallback.adapter()}; }
};

}  // namespace vask::execution::web::provider::scripted
