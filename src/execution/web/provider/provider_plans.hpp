// The frozen plans of a coordinated search: every query, result limit, retry bound and time
// budget of a run, each bound by a digest so that every receipt can prove which plan it served.
// A research plan covers all queries of a research run and divides its time between the
// coordinator, the primary and the fallback provider; a single-query plan carries one query and
// the budgets it was given. Plans are immutable values.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vask::execution::web::provider {

// Why a plan constructor refused. The capabilities report any of them as their own argument error.
enum class ProviderPlanError { InvalidQuery, InvalidLocale, InvalidLimits };

struct ProviderPlanQuery {
  std::string query_id;
  std::string query;
};

inline constexpr std::size_t kMaxPlanQueries = 40;
inline constexpr std::uint64_t kMaxResultsPerQuery = 10;

struct ProviderResearchPlan {
  std::vector<ProviderPlanQuery> queries;
  std::vector<std::string> canonical_query_digests;
  std::string query_plan_digest;
  std::string retry_contract_digest;
  std::string overall_deadline_digest;
  std::uint64_t max_results_per_query = 0;
  std::uint64_t minimum_canonical_result_count = 0;
  std::uint64_t overall_timeout_ms = 0;
  std::uint64_t coordinator_reserve_ms = 0;
  std::uint64_t duckduckgo_budget_ms = 0;
  std::uint64_t brave_budget_ms = 0;
  std::uint8_t max_retries = 0;

  // Checks the limits (1 to 40 queries, 1 to 10 results per query, a minimum of 1 to
  // results x queries, 0 or 1 retries, at least 3 ms), then each query; splits the time 1 % to
  // the coordinator (at least 1 ms) and the rest 40/60 between the providers.
  // Errors: InvalidLimits, then InvalidQuery (a bad id or text, or a repeated id).
  static std::expected<ProviderResearchPlan, ProviderPlanError> create(
      std::vector<ProviderPlanQuery> queries, std::uint64_t max_results_per_query,
      std::uint64_t minimum_canonical_result_count, std::uint8_t max_retries,
      std::uint64_t overall_timeout_ms);
};

struct ProviderSingleQueryPlan {
  std::string query_id;
  std::string query;
  std::string locale;
  std::string query_plan_digest;
  std::string canonical_query_digest;
  std::string retry_contract_digest;
  std::string overall_deadline_digest;
  std::uint64_t max_results = 0;
  std::uint64_t minimum_canonical_result_count = 0;
  std::uint64_t overall_timeout_ms = 0;
  std::uint64_t duckduckgo_budget_ms = 0;
  std::uint64_t brave_budget_ms = 0;
  std::uint8_t max_retries = 0;

  // Takes the budgets as given. Errors, in this order: InvalidQuery (id, then text),
  // InvalidLocale, InvalidLimits (results 1 to 10, minimum 1 to results, retries 0 or 1, budgets
  // at least 1 ms, total at least the two provider budgets).
  static std::expected<ProviderSingleQueryPlan, ProviderPlanError> create(
      std::string_view query_id, std::string_view query, std::string_view locale,
      std::uint64_t max_results, std::uint64_t minimum_canonical_result_count,
      std::uint8_t max_retries, std::uint64_t overall_timeout_ms,
      std::uint64_t duckduckgo_budget_ms, std::uint64_t brave_budget_ms);
};

// Whole milliseconds of `duration` (seconds x 1000 + the fraction's whole milliseconds), 0 for a
// negative one, saturating at the largest unsigned 64-bit value.
std::uint64_t whole_milliseconds(std::chrono::nanoseconds duration);

// `milliseconds` as a duration, capped where a steady-clock instant could no longer hold it.
std::chrono::milliseconds milliseconds_duration(std::uint64_t milliseconds);

}  // namespace vask::execution::web::provider
