// A small research plan, the effects made from it, and provider adapters that answer each query
// from a script and count the requests, for the web capability tests.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "execution/web/planner/research_plan.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::runtime::fixtures {

inline std::string research_plan_json(std::size_t queries = 3, int max_domains = 5) {
  std::string text =
      R"({"schemaVersion":1,"planId":"plan_one","candidates":[],"requestedCandidateCount":null,)"
      R"("selectionMode":null,"comparisonPolicy":null,"propositions":[{"propositionId":"p1",)"
      R"("obligationKind":"attribute","claim":"the museum opens on mondays","required":true,)"
      R"("freshness":{"asOfDate":null,"maximumAgeDays":365},"geography":null,"timeframe":null,)"
      R"("sourceRequirement":{"minimumIndependentDomains":1,"minimumEvidenceRecords":1},)"
      R"("trustedFactRefs":[],"subjectId":null,"dimensionId":null,"observedValue":null}],"queries":[)";
  for (std::size_t i = 1; i <= queries; ++i) {
    if (i > 1) text += ",";
    text += R"({"queryId":"q)" + std::to_string(i) + R"(","query":"museum opening hours )" +
            std::to_string(i) + R"(","propositionIds":["p1"]})";
  }
  text += R"(],"limits":{"maxResultsPerQuery":5,"maxPageBytes":65536,"maxDomains":)" +
          std::to_string(max_domains) + R"(,"maxRetries":0,"totalTimeMs":60000}})";
  return text;
}

inline planner::ResearchPlan research_plan(std::size_t queries = 3, int max_domains = 5) {
  return *foundation::read_json_value<planner::ResearchPlan>(
      *foundation::read_json(research_plan_json(queries, max_domains)));
}

inline provider::ProviderAdapterResult card(std::string title, std::string url, std::string snippet,
                                            std::uint64_t order) {
  return {std::move(title), std::move(url), std::move(snippet), std::nullopt, order};
}

inline provider::ProviderAttemptEnding answered(
    std::vector<provider::ProviderAdapterResult> cards) {
  provider::ProviderAttemptEnding ending;
  ending.terminal_status = cards.empty()
                               ? provider::ProviderAttemptTerminalStatus::confirmed_no_results
                               : provider::ProviderAttemptTerminalStatus::completed_with_results;
  ending.results = std::move(cards);
  return ending;
}

// Call n, to either provider, is answered with endings[n] (the last repeats).
struct CountingProviders {
  std::vector<provider::ProviderAttemptEnding> endings;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  provider::ProviderAdapters table() const {
    return {adapter(provider::PublicSearchProviderId::duckduckgo_lite),
            adapter(provider::PublicSearchProviderId::brave_search)};
  }

  provider::ProviderAdapter adapter(provider::PublicSearchProviderId provider) const {
    auto script = endings;
    auto counter = calls;
    return [script, counter, provider](const provider::ProviderSingleQueryPlan& plan,
                                       std::uint8_t order, std::chrono::nanoseconds budget,
                                       const std::string& deadline, const std::atomic<bool>*) {
      const int call = (*counter)++;
      provider::ProviderAttemptEnding ending =
          script[std::min<std::size_t>(static_cast<std::size_t>(call), script.size() - 1)];
      if (provider == provider::PublicSearchProviderId::brave_search) {
        ending.owned_resource_cleanup_status =
            provider::ProviderOwnedResourceCleanupStatus::verified;
      }
      return provider::ProviderAttemptExecution::create(
          plan, provider, order, provider::whole_milliseconds(budget), deadline, std::move(ending));
    };
  }
};

}  // namespace vask::execution::web::runtime::fixtures
