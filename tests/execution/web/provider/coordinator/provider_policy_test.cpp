#include "execution/web/provider/coordinator/provider_policy.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "execution/web/provider/provider_contract.hpp"
#include "network/airgap.hpp"
#include "scripted_adapters.hpp"

namespace vask::execution::web::provider {
namespace {

using namespace std::chrono_literals;
using enum ProviderAttemptTerminalStatus;
using Disposition = ProviderCoordinatorDisposition;
using scripted::ScriptedAdapters;

ProviderSingleQueryPlan retrieval_plan(std::uint64_t minimum = 1) {
  return *ProviderSingleQueryPlan::create("query_1", "rust async", "und", 5, minimum, 0, 20000,
                                          8000, 12000);
}

ProviderResearchPlan research_plan() {
  return *ProviderResearchPlan::create({{"q1", "alpha"}, {"q2", "beta"}, {"q3", "gamma"}}, 3, 2,
                                       0, 60000);
}

bool retrieval_verifies(const ProviderSingleQueryPlan& plan, const ProviderRetrievalOutcome& run) {
  return verify_single_query_provider_contract(plan, run.attempt_receipts, run.coordinator_receipt,
                                               run.records);
}

TEST(SingleQueryProviderPolicy, PrimaryWithEnoughRecordsIsSelectedAlone) {
  ScriptedAdapters adapters;
  const auto plan = retrieval_plan();
  const auto run = execute_single_query_provider_policy(plan, nullptr, adapters.table());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->attempt_receipts.size(), 1U);
  EXPECT_FALSE(run->coordinator_receipt.fallback_executed);
  EXPECT_EQ(run->coordinator_receipt.selected_provider, PublicSearchProviderId::duckduckgo_lite);
  EXPECT_FALSE(run->coordinator_receipt.fallback_reason);
  EXPECT_TRUE(adapters.fallback.plans.empty());
  EXPECT_TRUE(retrieval_verifies(plan, *run));
}

TEST(SingleQueryProviderPolicy, RecoverablePrimaryOutcomesFallBackWithTheirReason) {
  struct Case {
    ProviderAttemptEnding primary;
    ProviderFallbackReason reason;
  };
  const std::vector<Case> cases = {
      {scripted::results(1), ProviderFallbackReason::primary_below_minimum_canonical_result_count},
      {scripted::none(), ProviderFallbackReason::primary_confirmed_no_results},
      {scripted::failure(challenge, "duckduckgo_provider_challenge"), ProviderFallbackReason::primary_challenge},
      {scripted::failure(rate_limited, "duckduckgo_rate_limited"), ProviderFallbackReason::primary_rate_limited},
      {scripted::failure(unavailable, "duckduckgo_unavailable"), ProviderFallbackReason::primary_unavailable},
      {scripted::failure(timeout, "duckduckgo_timeout"), ProviderFallbackReason::primary_timeout},
      {scripted::failure(provider_surface_incompatible, "x"),
       ProviderFallbackReason::primary_provider_surface_incompatible},
  };
  const auto plan = retrieval_plan(2);
  for (const Case& c : cases) {
    ScriptedAdapters adapters;
    adapters.primary.endings = {c.primary};
    const auto run = execute_single_query_provider_policy(plan, nullptr, adapters.table());
    ASSERT_TRUE(run) << static_cast<int>(c.reason);
    EXPECT_EQ(run->coordinator_receipt.fallback_reason, c.reason);
    EXPECT_EQ(run->coordinator_receipt.selected_provider, PublicSearchProviderId::brave_search);
    EXPECT_EQ(run->records[0].canonical_url, "https://brave1.example/");
    EXPECT_EQ(adapters.fallback.budgets.at(0), 12000ms);
    EXPECT_TRUE(retrieval_verifies(plan, *run)) << static_cast<int>(c.reason);
  }
}

TEST(SingleQueryProviderPolicy, PrimaryThatFailsClosedNeverStartsTheFallback) {
  for (auto status : {result_rejected, security_failure, parser_failure, integrity_failure,
                      internal_failure, cancelled}) {
    ScriptedAdapters adapters;
    adapters.primary.endings = {scripted::failure(status, "primary_code")};
    const auto run = execute_single_query_provider_policy(retrieval_plan(), nullptr, adapters.table());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().code, "primary_code");
    EXPECT_EQ(run.error().message, "scripted primary_code");
    EXPECT_EQ(run.error().attempt_receipts.size(), 1U);
    EXPECT_EQ(run.error().coordinator_receipt.final_disposition,
              status == cancelled ? Disposition::cancelled : Disposition::technical_failure);
    EXPECT_TRUE(adapters.fallback.plans.empty());
  }
}

TEST(SingleQueryProviderPolicy, BothConfirmingNoResultsSucceedsEmpty) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::none()};
  adapters.fallback.endings = {
      scripted::failure(confirmed_no_results, "headless_search_confirmed_no_results")};
  const auto plan = retrieval_plan();
  const auto run = execute_single_query_provider_policy(plan, nullptr, adapters.table());
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->records.empty());
  EXPECT_EQ(run->coordinator_receipt.final_disposition, Disposition::confirmed_no_results);
  EXPECT_FALSE(run->coordinator_receipt.selected_provider);
  EXPECT_TRUE(retrieval_verifies(plan, *run));
}

TEST(SingleQueryProviderPolicy, FallbackFindingNothingAfterATimeoutIsEvidenceUnavailable) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(timeout, "duckduckgo_timeout")};
  adapters.fallback.endings = {
      scripted::failure(confirmed_no_results, "headless_search_confirmed_no_results")};
  const auto run = execute_single_query_provider_policy(retrieval_plan(), nullptr, adapters.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "headless_search_confirmed_no_results");
  EXPECT_EQ(run.error().coordinator_receipt.final_disposition, Disposition::evidence_unavailable);
  EXPECT_EQ(run.error().attempt_receipts.size(), 2U);
}

TEST(SingleQueryProviderPolicy, NoFallbackWithoutItsWholeBudget) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(timeout, "duckduckgo_timeout")};
  adapters.primary.during = [] { std::this_thread::sleep_for(150ms); };
  // No reserve: a primary that used more than its 100 ms leaves less than the fallback's 200.
  const auto plan = *ProviderSingleQueryPlan::create("q", "x", "und", 5, 1, 0, 300, 100, 200);
  const auto run = execute_single_query_provider_policy(plan, nullptr, adapters.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "public_search_overall_deadline_exceeded");
  EXPECT_EQ(run.error().message, "the overall provider deadline expired before fallback execution");
  EXPECT_EQ(run.error().coordinator_receipt.fallback_reason, ProviderFallbackReason::primary_timeout);
  EXPECT_TRUE(adapters.fallback.plans.empty());
}

TEST(ProviderPolicy, CancellationAndAirGapRefuseBeforeAnyAttempt) {
  ScriptedAdapters adapters;
  std::atomic<bool> cancel{true};
  auto run = execute_single_query_provider_policy(retrieval_plan(), &cancel, adapters.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "public_search_cancelled");
  EXPECT_EQ(run.error().message, "public search was cancelled before provider execution");
  EXPECT_EQ(run.error().coordinator_receipt.final_disposition, Disposition::cancelled);
  EXPECT_TRUE(run.error().coordinator_receipt.ordered_attempt_receipt_digests.empty());

  network::airgap::activate();
  auto research = execute_research_provider_policy(research_plan(), nullptr, adapters.table());
  network::airgap::deactivate();
  ASSERT_FALSE(research);
  EXPECT_EQ(research.error().code, "air_gap_mode_active");
  EXPECT_EQ(research.error().coordinator_receipt.final_disposition, Disposition::technical_failure);
  EXPECT_FALSE(research.error().coordinator_receipt.fallback_executed);
  EXPECT_TRUE(adapters.primary.plans.empty());
  EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0U);
}

bool research_verifies(const ProviderResearchPlan& plan, const ProviderResearchOutcome& run) {
  return verify_research_provider_contract(plan, run.attempt_receipts, run.coordinator_receipt,
                                           run.records);
}

TEST(ResearchProviderPolicy, OneQueryWithoutResultsFallsBackEvenAboveTheMinimum) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::results(3), scripted::none(), scripted::results(3)};
  const auto plan = research_plan();
  const auto run = execute_research_provider_policy(plan, nullptr, adapters.table());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->coordinator_receipt.fallback_reason,
            ProviderFallbackReason::primary_confirmed_no_results);
  EXPECT_EQ(run->coordinator_receipt.selected_provider, PublicSearchProviderId::brave_search);
  EXPECT_EQ(run->records.size(), 6U);
  EXPECT_EQ(run->query_results.size(), 3U);
  EXPECT_TRUE(research_verifies(plan, *run));
}

TEST(ResearchProviderPolicy, PrimaryWithEnoughRecordsVerifies) {
  ScriptedAdapters adapters;
  const auto plan = research_plan();
  const auto run = execute_research_provider_policy(plan, nullptr, adapters.table());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->attempt_receipts.size(), 1U);
  EXPECT_TRUE(research_verifies(plan, *run));
}

TEST(ResearchProviderPolicy, ConfirmedQueryBeforeAParserFailureStillFallsBack) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::none(), scripted::failure(parser_failure, "duckduckgo_parser_failed")};
  auto run = execute_research_provider_policy(research_plan(), nullptr, adapters.table());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->coordinator_receipt.fallback_reason,
            ProviderFallbackReason::primary_confirmed_no_results);

  ScriptedAdapters closed;
  closed.primary.endings = {scripted::results(3), scripted::failure(parser_failure, "duckduckgo_parser_failed")};
  run = execute_research_provider_policy(research_plan(), nullptr, closed.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "duckduckgo_parser_failed");
  EXPECT_TRUE(closed.fallback.plans.empty());
}

TEST(ResearchProviderPolicy, BothConfirmingNoResultsSucceedsEmptyAndVerifies) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::none()};
  adapters.fallback.endings = {scripted::none()};
  const auto plan = research_plan();
  const auto run = execute_research_provider_policy(plan, nullptr, adapters.table());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->coordinator_receipt.final_disposition, Disposition::confirmed_no_results);
  EXPECT_TRUE(research_verifies(plan, *run));
}

TEST(ResearchProviderPolicy, FallbackThatStoppedEarlyIsNotSelected) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(timeout, "duckduckgo_timeout")};
  adapters.fallback.endings = {scripted::results(2, "b"),
                               scripted::failure(timeout, "headless_search_timeout")};
  const auto run = execute_research_provider_policy(research_plan(), nullptr, adapters.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "headless_search_timeout");
  EXPECT_EQ(run.error().attempt_receipts.size(), 2U);
}

TEST(ResearchProviderPolicy, FallbackFindingNothingAfterATimeoutFails) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(timeout, "duckduckgo_timeout")};
  adapters.fallback.endings = {scripted::none()};
  const auto run = execute_research_provider_policy(research_plan(), nullptr, adapters.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "public_search_fallback_provider_failed");
  EXPECT_EQ(run.error().message, "the fallback provider produced no usable selected batch");
  EXPECT_EQ(run.error().coordinator_receipt.final_disposition, Disposition::technical_failure);
}

TEST(ResearchProviderPolicy, NoFallbackOnceItsBudgetIsNoLongerLeft) {
  ScriptedAdapters adapters;
  adapters.primary.endings = {scripted::failure(rate_limited, "duckduckgo_rate_limited")};
  adapters.primary.during = [] { std::this_thread::sleep_for(130ms); };
  // 300 ms: reserve 3, primary 118, fallback 179; 130 ms spent leaves less than 179.
  const auto plan = *ProviderResearchPlan::create({{"q1", "alpha"}}, 3, 1, 0, 300);
  const auto run = execute_research_provider_policy(plan, nullptr, adapters.table());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "public_search_overall_deadline_exceeded");
  EXPECT_TRUE(adapters.fallback.plans.empty());
}

}  // namespace
}  // namespace vask::execution::web::provider
