#include "execution/web/provider/coordinator/research_attempt.hpp"

#include <gtest/gtest.h>

#include "execution/web/provider/provider_contract.hpp"
#include "scripted_adapters.hpp"

namespace vask::execution::web::provider {
namespace {

using namespace std::chrono_literals;
using enum ProviderAttemptTerminalStatus;
using scripted::ScriptedAdapters;

ProviderResearchPlan three_query_plan(std::uint8_t retries = 0) {
  return *ProviderResearchPlan::create({{"q1", "alpha"}, {"q2", "beta"}, {"q3", "gamma"}}, 3, 1,
                                       retries, 60000);
}

ProviderResearchAttemptExecution attempt_of(ScriptedAdapters& adapters,
                                            const ProviderResearchPlan& plan,
                                            PublicSearchProviderId provider,
                                            const std::atomic<bool>* cancel = nullptr,
                                            std::chrono::nanoseconds budget = 10s) {
  return execute_research_provider_attempt(plan, provider, 1, budget, cancel, adapters.table());
}

TEST(ResearchProviderAttempt, OneEmptyPrimaryQueryMakesTheAttemptConfirmNoResults) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::results(2), scripted::none(), scripted::results(1)};
  adapters.fallback.endings = {scripted::results(2, "b"), scripted::none(), scripted::results(1, "b")};
  const auto plan = three_query_plan();
  const auto primary = attempt_of(adapters, plan, PublicSearchProviderId::duckduckgo_lite);
  EXPECT_EQ(primary.receipt.terminal_status, confirmed_no_results);
  EXPECT_EQ(primary.records.size(), 3U);
  EXPECT_EQ(primary.receipt.query_terminal_ledger.size(), 3U);
  EXPECT_EQ(primary.query_results.size(), 3U);
  EXPECT_TRUE(valid_attempt_receipt_semantics(3, primary.receipt));

  const auto fallback = attempt_of(adapters, plan, PublicSearchProviderId::brave_search);
  EXPECT_EQ(fallback.receipt.terminal_status, completed_with_results);
  EXPECT_EQ(fallback.receipt.owned_resource_cleanup_status,
            ProviderOwnedResourceCleanupStatus::verified);
  EXPECT_TRUE(valid_attempt_receipt_semantics(3, fallback.receipt));
}

TEST(ResearchProviderAttempt, RetriesARateLimitOnceThenStops) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(rate_limited, "duckduckgo_rate_limited")};
  const auto execution =
      attempt_of(adapters, three_query_plan(1), PublicSearchProviderId::duckduckgo_lite);
  EXPECT_EQ(adapters.primary.plans.size(), 2U);
  EXPECT_EQ(execution.receipt.terminal_status, rate_limited);
  const auto& ledger = execution.receipt.query_terminal_ledger;
  EXPECT_EQ(ledger[0].attempt_count, 2);
  EXPECT_EQ(ledger[1].terminal_status, not_started_after_terminal);
  EXPECT_EQ(ledger[2].failure_code, "duckduckgo_rate_limited");
  EXPECT_EQ(execution.failure_code, "duckduckgo_rate_limited");
  EXPECT_TRUE(valid_attempt_receipt_semantics(3, execution.receipt));
}

TEST(ResearchProviderAttempt, OnlyRateLimitUnavailableAndTimeoutAreRetried) {
  for (auto [status, tries] : {std::pair{timeout, 2U}, std::pair{unavailable, 2U},
                               std::pair{challenge, 1U}, std::pair{parser_failure, 1U}}) {
    ScriptedAdapters adapters;
    adapters.primary.endings = {scripted::failure(status, "code")};
    attempt_of(adapters, three_query_plan(1), PublicSearchProviderId::duckduckgo_lite);
    EXPECT_EQ(adapters.primary.plans.size(), tries) << static_cast<int>(status);
  }
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(timeout, "duckduckgo_timeout")};
  const auto execution =
      attempt_of(adapters, three_query_plan(0), PublicSearchProviderId::duckduckgo_lite);
  EXPECT_EQ(adapters.primary.plans.size(), 1U);
  EXPECT_EQ(execution.receipt.query_terminal_ledger[1].failure_code, "duckduckgo_timeout");
}

TEST(ResearchProviderAttempt, CancellationBeforeTheStartLeavesEveryQueryUnstarted) {
  ScriptedAdapters adapters;
  std::atomic<bool> cancel{true};
  for (auto provider : {PublicSearchProviderId::duckduckgo_lite, PublicSearchProviderId::brave_search}) {
    const auto execution = attempt_of(adapters, three_query_plan(), provider, &cancel);
    EXPECT_EQ(execution.receipt.terminal_status, cancelled);
    EXPECT_TRUE(execution.records.empty());
    EXPECT_TRUE(execution.query_results.empty());
    for (const auto& entry : execution.receipt.query_terminal_ledger) {
      EXPECT_EQ(entry.terminal_status, not_started_after_terminal);
      EXPECT_EQ(entry.failure_code, "public_search_cancelled");
    }
    EXPECT_EQ(execution.failure_message, "the provider attempt ended before every query completed");
    EXPECT_TRUE(valid_attempt_receipt_semantics(3, execution.receipt));
  }
  EXPECT_TRUE(adapters.primary.plans.empty());
  const auto brave = attempt_of(adapters, three_query_plan(), PublicSearchProviderId::brave_search, &cancel);
  EXPECT_EQ(brave.receipt.owned_resource_cleanup_status,
            ProviderOwnedResourceCleanupStatus::not_established);
}

TEST(ResearchProviderAttempt, EachRequestGetsItsShareOfTheTimeLeft) {
  ScriptedAdapters adapters;
  const auto plan = *ProviderResearchPlan::create(
      {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}, 3, 1, 0, 60000);
  attempt_of(adapters, plan, PublicSearchProviderId::duckduckgo_lite, nullptr, 10s);
  ASSERT_EQ(adapters.primary.plans.size(), 4U);
  const ProviderSingleQueryPlan& first = adapters.primary.plans[0];
  // A quarter of the 10 s, less the little time spent before the request.
  EXPECT_GT(first.overall_timeout_ms, 2000U);
  EXPECT_LE(first.overall_timeout_ms, 2500U);
  EXPECT_EQ(first.duckduckgo_budget_ms, first.overall_timeout_ms - 1);
  EXPECT_EQ(first.brave_budget_ms, 1U);
  // Fast queries leave their time to the later ones.
  EXPECT_GT(adapters.primary.plans[3].overall_timeout_ms, 9000U);
}

TEST(ResearchProviderAttempt, ATinyShareStillGetsOneMillisecond) {
  ScriptedAdapters adapters;
  attempt_of(adapters, three_query_plan(), PublicSearchProviderId::brave_search, nullptr, 1ms);
  if (!adapters.fallback.plans.empty()) {
    EXPECT_EQ(adapters.fallback.budgets[0], 1ms);
    EXPECT_EQ(adapters.fallback.plans[0].overall_timeout_ms, 2U);
    EXPECT_EQ(adapters.fallback.plans[0].brave_budget_ms, 1U);
  }
}

TEST(ResearchProviderAttempt, RepeatsOfOneQueryAreDroppedButNotAcrossQueries) {
  ScriptedAdapters adapters;
  ProviderAttemptEnding twice = scripted::results(1);
  twice.results.push_back(twice.results[0]);
  twice.results[1].title = "Another title";
  twice.results[1].provider_order = 2;
  adapters.primary.endings = {twice};
  const auto execution =
      attempt_of(adapters, three_query_plan(), PublicSearchProviderId::duckduckgo_lite);
  EXPECT_EQ(execution.records.size(), 3U);
  EXPECT_EQ(execution.receipt.query_terminal_ledger[0].result_count, 2U);
  EXPECT_EQ(execution.receipt.result_count, 3U);
}

}  // namespace
}  // namespace vask::execution::web::provider
