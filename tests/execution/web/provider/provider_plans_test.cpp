#include "execution/web/provider/provider_plans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/web/provider/provider_attempt_execution.hpp"

namespace vask::execution::web::provider {
namespace {

// Digests below were computed with sha256sum over hand-written compact JSON text.

std::vector<ProviderPlanQuery> plan_queries(std::size_t count) {
  std::vector<ProviderPlanQuery> queries;
  for (std::size_t i = 0; i < count; ++i) {
    queries.push_back({"q" + std::to_string(i + 1), "query " + std::to_string(i + 1)});
  }
  return queries;
}

TEST(ProviderResearchPlan, DigestsMatchHandWrittenPlanObjects) {
  auto plan = ProviderResearchPlan::create({{"q1", "alpha"}, {"q2", "beta"}}, 3, 2, 1, 20000);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->retry_contract_digest,
            "54eae4040e48aa7f910d9d39402e5d066091427e55cf58f03f1dce8b3ed54201");
  EXPECT_EQ(plan->query_plan_digest,
            "01ff58d71bfd5c9b1839f851f8b534aa76cd554e01475a3b43ae622d0f4704f0");
  EXPECT_EQ(plan->overall_deadline_digest,
            "b6bc79cfa5b39157dc826805471de7335c069ac9d67834c0734083f1f5d9b6af");
}

TEST(ProviderResearchPlan, SplitsTheOverallTime) {
  struct Case {
    std::uint64_t total, reserve, primary, fallback;
  };
  for (const Case& c : {Case{3, 1, 1, 1}, Case{10, 1, 3, 6}, Case{100, 1, 39, 60},
                        Case{200, 2, 79, 119}, Case{20000, 200, 7920, 11880},
                        Case{60000, 600, 23760, 35640}}) {
    auto plan = ProviderResearchPlan::create(plan_queries(1), 1, 1, 0, c.total);
    ASSERT_TRUE(plan) << c.total;
    EXPECT_EQ(plan->coordinator_reserve_ms, c.reserve) << c.total;
    EXPECT_EQ(plan->duckduckgo_budget_ms, c.primary) << c.total;
    EXPECT_EQ(plan->brave_budget_ms, c.fallback) << c.total;
  }
}

TEST(ProviderResearchPlan, RefusesInCheckOrder) {
  struct Case {
    const char* name;
    std::vector<ProviderPlanQuery> queries;
    std::uint64_t per_query, minimum;
    std::uint8_t retries;
    std::uint64_t total;
    std::optional<ProviderPlanError> error;
  };
  std::vector<ProviderPlanQuery> bad_ids(41, {"", "x"});
  const std::string id96 = [] {
    std::string id;
    for (int i = 0; i < 96; ++i) id += "é";
    return id;
  }();
  const std::vector<Case> cases = {
      {"40 queries", plan_queries(40), 1, 1, 0, 3, std::nullopt},
      {"41 queries", plan_queries(41), 1, 1, 0, 3, ProviderPlanError::InvalidLimits},
      {"no query", {}, 1, 1, 0, 3, ProviderPlanError::InvalidLimits},
      {"41 bad ids: limits first", bad_ids, 1, 1, 0, 3, ProviderPlanError::InvalidLimits},
      {"10 per query", plan_queries(1), 10, 1, 0, 3, std::nullopt},
      {"11 per query", plan_queries(1), 11, 1, 0, 3, ProviderPlanError::InvalidLimits},
      {"0 per query", plan_queries(1), 0, 1, 0, 3, ProviderPlanError::InvalidLimits},
      {"minimum 30 of 3x10", plan_queries(3), 10, 30, 0, 3, std::nullopt},
      {"minimum 31 of 3x10", plan_queries(3), 10, 31, 0, 3, ProviderPlanError::InvalidLimits},
      {"minimum 0", plan_queries(1), 1, 0, 0, 3, ProviderPlanError::InvalidLimits},
      {"2 retries", plan_queries(1), 1, 1, 2, 3, ProviderPlanError::InvalidLimits},
      {"2 ms", plan_queries(1), 1, 1, 0, 2, ProviderPlanError::InvalidLimits},
      {"repeated id", {{"a", "x"}, {"a", "y"}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"same text, two ids", {{"a", "x"}, {"b", "x"}}, 1, 1, 0, 3, std::nullopt},
      {"96-letter id", {{id96, "x"}}, 1, 1, 0, 3, std::nullopt},
      {"97-letter id", {{id96 + "a", "x"}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"500-char text", {{"a", std::string(500, 'x')}}, 1, 1, 0, 3, std::nullopt},
      {"501-char text", {{"a", std::string(501, 'x')}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"leading space", {{"a", " x"}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"trailing tab", {{"a\t", "x"}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"line feed", {{"a", "x\ny"}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"U+0085", {{"a\u0085b", "x"}}, 1, 1, 0, 3, ProviderPlanError::InvalidQuery},
      {"inner space", {{"a b", "x y"}}, 1, 1, 0, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    auto plan = ProviderResearchPlan::create(c.queries, c.per_query, c.minimum, c.retries, c.total);
    if (c.error) {
      ASSERT_FALSE(plan) << c.name;
      EXPECT_EQ(plan.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(plan) << c.name;
    }
  }
}

TEST(ProviderResearchPlan, SameTextUnderTwoIdsHasOneDigest) {
  auto plan = ProviderResearchPlan::create({{"a", "x"}, {"b", "x"}}, 1, 1, 0, 3);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->canonical_query_digests[0], plan->canonical_query_digests[1]);
}

TEST(ProviderSingleQueryPlan, DigestsMatchHandWrittenPlanObjects) {
  auto plan = ProviderSingleQueryPlan::create("query_1", "rust async", "und", 5, 1, 0, 20000,
                                              8000, 12000);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->canonical_query_digest,
            "1b8fc221f0427ee9913341d4d6909e7fc1edb5a0e459ae0a79dad67c9aeba18a");
  EXPECT_EQ(plan->retry_contract_digest,
            "02adf522d4cd525cc66fcb35d049e2bd6cdae9ff643d3b1f6f9d60bdfecb5396");
  EXPECT_EQ(plan->query_plan_digest,
            "2765e7b1f2f266c0b80eaa220bd846f7d1d3d8a13fd7ccede0923998a21af126");
  EXPECT_EQ(plan->overall_deadline_digest,
            "fb2b84684b179c25387003ae1f40f5cde3b8dfccaf79fa513461a528c1dac630");
}

TEST(ProviderSingleQueryPlan, ChangingTheTextKeepsTheRetryContract) {
  auto first = ProviderSingleQueryPlan::create("q", "one", "und", 5, 1, 0, 20000, 8000, 12000);
  auto second = ProviderSingleQueryPlan::create("q", "two", "und", 5, 1, 0, 20000, 8000, 12000);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->canonical_query_digest, second->canonical_query_digest);
  EXPECT_NE(first->query_plan_digest, second->query_plan_digest);
  EXPECT_NE(first->overall_deadline_digest, second->overall_deadline_digest);
  EXPECT_EQ(first->retry_contract_digest, second->retry_contract_digest);
}

TEST(ProviderSingleQueryPlan, RefusesInCheckOrder) {
  struct Case {
    const char* name;
    std::string id, query, locale;
    std::uint64_t results, minimum;
    std::uint8_t retries;
    std::uint64_t total, primary, fallback;
    std::optional<ProviderPlanError> error;
  };
  const std::vector<Case> cases = {
      {"retrieval plan", "query_1", "x", "und", 5, 1, 0, 20000, 8000, 12000, std::nullopt},
      {"19999 total", "query_1", "x", "und", 5, 1, 0, 19999, 8000, 12000,
       ProviderPlanError::InvalidLimits},
      {"empty id and zero budget", "", "x", "und", 5, 1, 0, 20000, 0, 12000,
       ProviderPlanError::InvalidQuery},
      {"empty locale", "q", "x", "", 5, 1, 0, 3, 1, 1, ProviderPlanError::InvalidLocale},
      {"33-char locale", "q", "x", std::string(33, 'a'), 5, 1, 0, 3, 1, 1,
       ProviderPlanError::InvalidLocale},
      {"bad locale before bad limits", "q", "x", "", 0, 1, 0, 3, 1, 1,
       ProviderPlanError::InvalidLocale},
      {"2 retries", "q", "x", "und", 5, 1, 2, 3, 1, 1, ProviderPlanError::InvalidLimits},
      {"minimum above results", "q", "x", "und", 2, 3, 0, 3, 1, 1,
       ProviderPlanError::InvalidLimits},
      {"budget sum saturates", "q", "x", "und", 2, 1, 0, UINT64_MAX, UINT64_MAX, 1,
       std::nullopt},
      {"fallback budget 0", "q", "x", "und", 2, 1, 0, 3, 1, 0, ProviderPlanError::InvalidLimits},
  };
  for (const Case& c : cases) {
    auto plan = ProviderSingleQueryPlan::create(c.id, c.query, c.locale, c.results, c.minimum,
                                                c.retries, c.total, c.primary, c.fallback);
    if (c.error) {
      ASSERT_FALSE(plan) << c.name;
      EXPECT_EQ(plan.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(plan) << c.name;
    }
  }
}

ProviderSingleQueryPlan execution_plan() {
  return *ProviderSingleQueryPlan::create("q", "rust", "und", 5, 1, 1, 3, 1, 1);
}

TEST(ProviderAttemptExecution, WithoutResultsHasNoResultSetDigest) {
  ProviderAttemptEnding ending;
  ending.terminal_status = ProviderAttemptTerminalStatus::confirmed_no_results;
  auto execution = ProviderAttemptExecution::create(
      execution_plan(), PublicSearchProviderId::duckduckgo_lite, 1, 7, "deadline", ending);
  EXPECT_TRUE(execution.records.empty());
  EXPECT_FALSE(execution.receipt.canonical_result_set_digest);
  EXPECT_EQ(execution.receipt.result_count, 0U);
  ASSERT_EQ(execution.receipt.query_terminal_ledger.size(), 1U);
  EXPECT_EQ(execution.receipt.query_terminal_ledger[0].attempt_count, 1);
  EXPECT_EQ(execution.receipt.query_terminal_ledger[0].rejected_result_count, 0U);
  EXPECT_TRUE(execution.receipt.rejected_result_counts.empty());
}

TEST(ProviderAttemptExecution, BuildsRecordsAndReceiptOfTheProvider) {
  ProviderAttemptEnding ending;
  ending.terminal_status = ProviderAttemptTerminalStatus::completed_with_results;
  ending.results = {{"T", "https://a.example/", "S", std::nullopt, 1},
                    {"T", "https://a.example/", "S", std::nullopt, 4}};
  ending.rejected_result_counts = {{ProviderResultRejectionReason::unsafe_text, 2},
                                   {ProviderResultRejectionReason::empty_title, 1}};
  ending.owned_resource_cleanup_status = ProviderOwnedResourceCleanupStatus::verified;
  ending.elapsed_ms = 42;
  auto execution = ProviderAttemptExecution::create(
      execution_plan(), PublicSearchProviderId::brave_search, 2, 9, "deadline", ending);
  ASSERT_EQ(execution.records.size(), 2U);
  // Orders differ, identities do not.
  EXPECT_EQ(execution.records[0].result_id, execution.records[1].result_id);
  EXPECT_EQ(execution.records[1].provider_order, 4U);
  EXPECT_GE(execution.records[0].retrieved_at_unix_ms, 1U);
  EXPECT_EQ(execution.adapter_results[0].url, "https://a.example/");
  const ProviderAttemptReceipt& receipt = execution.receipt;
  EXPECT_EQ(receipt.adapter_version, "brave_chromium_cdp.v1");
  EXPECT_EQ(receipt.limits.max_response_bytes, 262144U);
  EXPECT_EQ(receipt.limits.max_redirects, 0);
  EXPECT_EQ(receipt.limits.max_retries, 1);
  EXPECT_EQ(receipt.assigned_provider_budget_ms, 9U);
  EXPECT_EQ(receipt.overall_deadline_digest, "deadline");
  EXPECT_EQ(receipt.query_terminal_ledger[0].rejected_result_count, 3U);
  EXPECT_EQ(receipt.canonical_result_set_digest, canonical_result_set_digest(execution.records));
  EXPECT_EQ(receipt.elapsed_ms, 42U);
}

TEST(ProviderPlanMilliseconds, TruncateAndSaturate) {
  EXPECT_EQ(whole_milliseconds(std::chrono::nanoseconds(2'999'999)), 2U);
  EXPECT_EQ(whole_milliseconds(std::chrono::nanoseconds(-5)), 0U);
  EXPECT_GT(milliseconds_duration(UINT64_MAX).count(), 0);
}

}  // namespace
}  // namespace vask::execution::web::provider
