#include "execution/web/provider/provider_plans.hpp"

#include <algorithm>
#include <limits>

#include "execution/web/provider/provider_records.hpp"
#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::provider {
namespace {

using foundation::Json;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kMaxQueryIdChars = 96;
constexpr std::size_t kMaxQueryTextChars = 500;
constexpr std::size_t kMaxLocaleChars = 32;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kMaxU64 - b ? kMaxU64 : a + b;
}

// Non-empty, no white space at either end, at most `max_chars` characters, no control character.
bool valid_plan_text(std::string_view text, std::size_t max_chars) {
  return !text.empty() && foundation::trim_white_space(text).size() == text.size() &&
         foundation::count_scalar_values(text) <= max_chars &&
         !foundation::has_control_character(text);
}

std::string retry_contract_digest_for(std::uint8_t max_retries) {
  Json contract = Json::object();
  contract["maxRetries"] = max_retries;
  contract["providerFallbackIsRetry"] = false;
  return digest_json(contract);
}

}  // namespace

std::expected<ProviderResearchPlan, ProviderPlanError> ProviderResearchPlan::create(
    std::vector<ProviderPlanQuery> queries, std::uint64_t max_results_per_query,
    std::uint64_t minimum_canonical_result_count, std::uint8_t max_retries,
    std::uint64_t overall_timeout_ms) {
  const std::size_t count = queries.size();
  if (count < 1 || count > kMaxPlanQueries || max_results_per_query < 1 ||
      max_results_per_query > kMaxResultsPerQuery || minimum_canonical_result_count < 1 ||
      minimum_canonical_result_count > max_results_per_query * count || max_retries > 1 ||
      overall_timeout_ms < 3) {
    return std::unexpected(ProviderPlanError::InvalidLimits);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const ProviderPlanQuery& query = queries[i];
    const bool repeated = std::any_of(queries.begin(), queries.begin() + static_cast<long>(i),
                                      [&](const ProviderPlanQuery& earlier) {
                                        return earlier.query_id == query.query_id;
                                      });
    if (!valid_plan_text(query.query_id, kMaxQueryIdChars) || repeated ||
        !valid_plan_text(query.query, kMaxQueryTextChars)) {
      return std::unexpected(ProviderPlanError::InvalidQuery);
    }
  }

  ProviderResearchPlan plan;
  for (const ProviderPlanQuery& query : queries) {
    plan.canonical_query_digests.push_back(foundation::sha256_hex(query.query));
  }
  plan.max_results_per_query = max_results_per_query;
  plan.minimum_canonical_result_count = minimum_canonical_result_count;
  plan.max_retries = max_retries;
  plan.overall_timeout_ms = overall_timeout_ms;
  plan.retry_contract_digest = retry_contract_digest_for(max_retries);

  const std::uint64_t total = overall_timeout_ms;
  plan.coordinator_reserve_ms = std::min(std::max<std::uint64_t>(total / 100, 1), total - 2);
  const std::uint64_t rest = total - plan.coordinator_reserve_ms;
  const std::uint64_t doubled = rest > kMaxU64 / 2 ? kMaxU64 : rest * 2;
  plan.duckduckgo_budget_ms = std::min(std::max<std::uint64_t>(doubled / 5, 1), rest - 1);
  plan.brave_budget_ms = rest - plan.duckduckgo_budget_ms;

  Json listed = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    Json entry = Json::object();
    entry["queryId"] = queries[i].query_id;
    entry["canonicalQueryDigest"] = plan.canonical_query_digests[i];
    listed.push_back(std::move(entry));
  }
  Json query_plan = Json::object();
  query_plan["schemaVersion"] = 1;
  query_plan["locale"] = "und";
  query_plan["queries"] = std::move(listed);
  query_plan["maxResultsPerQuery"] = plan.max_results_per_query;
  query_plan["minimumCanonicalResultCount"] = plan.minimum_canonical_result_count;
  query_plan["retryContractDigest"] = plan.retry_contract_digest;
  query_plan["overallTimeoutMs"] = plan.overall_timeout_ms;
  query_plan["coordinatorReserveMs"] = plan.coordinator_reserve_ms;
  query_plan["duckduckgoBudgetMs"] = plan.duckduckgo_budget_ms;
  query_plan["braveBudgetMs"] = plan.brave_budget_ms;
  plan.query_plan_digest = digest_json(query_plan);

  Json deadline = Json::object();
  deadline["queryPlanDigest"] = plan.query_plan_digest;
  deadline["overallTimeoutMs"] = plan.overall_timeout_ms;
  deadline["coordinatorReserveMs"] = plan.coordinator_reserve_ms;
  deadline["duckduckgoBudgetMs"] = plan.duckduckgo_budget_ms;
  deadline["braveBudgetMs"] = plan.brave_budget_ms;
  plan.overall_deadline_digest = digest_json(deadline);
  plan.queries = std::move(queries);
  return plan;
}

std::expected<ProviderSingleQueryPlan, ProviderPlanError> ProviderSingleQueryPlan::create(
    std::string_view query_id, std::string_view query, std::string_view locale,
    std::uint64_t max_results, std::uint64_t minimum_canonical_result_count,
    std::uint8_t max_retries, std::uint64_t overall_timeout_ms,
    std::uint64_t duckduckgo_budget_ms, std::uint64_t brave_budget_ms) {
  if (!valid_plan_text(query_id, kMaxQueryIdChars) || !valid_plan_text(query, kMaxQueryTextChars)) {
    return std::unexpected(ProviderPlanError::InvalidQuery);
  }
  if (!valid_plan_text(locale, kMaxLocaleChars)) {
    return std::unexpected(ProviderPlanError::InvalidLocale);
  }
  if (max_results < 1 || max_results > kMaxResultsPerQuery ||
      minimum_canonical_result_count < 1 || minimum_canonical_result_count > max_results ||
      max_retries > 1 || overall_timeout_ms < 1 || duckduckgo_budget_ms < 1 ||
      brave_budget_ms < 1 ||
      overall_timeout_ms < saturating_add(duckduckgo_budget_ms, brave_budget_ms)) {
    return std::unexpected(ProviderPlanError::InvalidLimits);
  }
  ProviderSingleQueryPlan plan;
  plan.query_id = std::string(query_id);
  plan.query = std::string(query);
  plan.locale = std::string(locale);
  plan.canonical_query_digest = foundation::sha256_hex(query);
  plan.retry_contract_digest = retry_contract_digest_for(max_retries);
  plan.max_results = max_results;
  plan.minimum_canonical_result_count = minimum_canonical_result_count;
  plan.max_retries = max_retries;
  plan.overall_timeout_ms = overall_timeout_ms;
  plan.duckduckgo_budget_ms = duckduckgo_budget_ms;
  plan.brave_budget_ms = brave_budget_ms;

  Json object = Json::object();
  object["schemaVersion"] = 1;
  object["queryId"] = plan.query_id;
  object["canonicalQueryDigest"] = plan.canonical_query_digest;
  object["locale"] = plan.locale;
  object["maxResults"] = plan.max_results;
  object["minimumCanonicalResultCount"] = plan.minimum_canonical_result_count;
  object["retryContractDigest"] = plan.retry_contract_digest;
  object["overallTimeoutMs"] = plan.overall_timeout_ms;
  object["duckduckgoBudgetMs"] = plan.duckduckgo_budget_ms;
  object["braveBudgetMs"] = plan.brave_budget_ms;
  plan.query_plan_digest = digest_json(object);

  Json deadline = Json::object();
  deadline["queryPlanDigest"] = plan.query_plan_digest;
  deadline["overallTimeoutMs"] = plan.overall_timeout_ms;
  deadline["duckduckgoBudgetMs"] = plan.duckduckgo_budget_ms;
  deadline["braveBudgetMs"] = plan.brave_budget_ms;
  plan.overall_deadline_digest = digest_json(deadline);
  return plan;
}

std::uint64_t whole_milliseconds(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return 0;
  return static_cast<std::uint64_t>(duration.count() / 1'000'000);
}

std::chrono::milliseconds milliseconds_duration(std::uint64_t milliseconds) {
  // A century: far beyond any budget, and safe to add to a steady-clock instant.
  constexpr std::uint64_t kCap = 100ULL * 365 * 24 * 3600 * 1000;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(milliseconds, kCap)));
}

}  // namespace vask::execution::web::provider
