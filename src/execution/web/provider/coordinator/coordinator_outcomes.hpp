// What a coordinated search run hands back, on success and on failure, and the builders that
// write the coordinator's receipt over the attempt receipts made so far. The coordinator receipt
// is always built last, since it chains the attempts' digests and the run's elapsed time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/provider/coordinator/research_attempt.hpp"
#include "execution/web/provider/provider_attempt_execution.hpp"
#include "execution/web/provider/provider_plans.hpp"
#include "execution/web/provider/provider_records.hpp"

namespace vask::execution::web::provider {

inline constexpr std::string_view kProviderPolicy = "duckduckgo_then_brave_v1";

struct ProviderRetrievalOutcome {
  std::vector<retrieval::SearchResultSnippet> adapter_results;
  std::vector<ProviderResultRecord> records;
  std::vector<ProviderAttemptReceipt> attempt_receipts;
  ProviderCoordinatorReceipt coordinator_receipt;
};

struct ProviderResearchOutcome {
  std::vector<CoordinatedProviderQueryResult> query_results;
  std::vector<ProviderResultRecord> records;
  std::vector<ProviderAttemptReceipt> attempt_receipts;
  ProviderCoordinatorReceipt coordinator_receipt;
};

struct ProviderCoordinatorFailure {
  std::string code;
  std::string message;
  std::vector<ProviderAttemptReceipt> attempt_receipts;
  ProviderCoordinatorReceipt coordinator_receipt;
};

using CoordinatorStart = std::chrono::steady_clock::time_point;

ProviderCoordinatorReceipt coordinator_receipt(
    const ProviderSingleQueryPlan& plan, const std::string& overall_deadline_digest,
    CoordinatorStart started, const std::vector<ProviderAttemptReceipt>& attempts,
    std::optional<ProviderFallbackReason> fallback_reason,
    std::optional<PublicSearchProviderId> selected_provider,
    std::optional<std::string> selected_result_set_digest,
    ProviderCoordinatorDisposition disposition);

ProviderCoordinatorReceipt research_coordinator_receipt(
    const ProviderResearchPlan& plan, CoordinatorStart started,
    const std::vector<ProviderAttemptReceipt>& attempts,
    std::optional<ProviderFallbackReason> fallback_reason,
    std::optional<PublicSearchProviderId> selected_provider,
    std::optional<std::string> selected_result_set_digest,
    ProviderCoordinatorDisposition disposition);

ProviderCoordinatorFailure coordinator_failure(const ProviderSingleQueryPlan& plan,
                                               const std::string& overall_deadline_digest,
                                               CoordinatorStart started,
                                               std::vector<ProviderAttemptReceipt> attempts,
                                               std::optional<ProviderFallbackReason> fallback_reason,
                                               ProviderCoordinatorDisposition disposition,
                                               std::string code, std::string message);

ProviderCoordinatorFailure research_coordinator_failure(
    const ProviderResearchPlan& plan, CoordinatorStart started,
    std::vector<ProviderAttemptReceipt> attempts,
    std::optional<ProviderFallbackReason> fallback_reason,
    ProviderCoordinatorDisposition disposition, std::string code, std::string message);

// The run's success with `execution`'s batch selected. An empty `attempts` means the primary's
// own batch: its receipt is added. The execution's own failure fields are dropped.
ProviderRetrievalOutcome selected_retrieval(const ProviderSingleQueryPlan& plan,
                                            const std::string& overall_deadline_digest,
                                            CoordinatorStart started,
                                            ProviderAttemptExecution execution,
                                            std::vector<ProviderAttemptReceipt> attempts,
                                            std::optional<ProviderFallbackReason> fallback_reason);

ProviderResearchOutcome selected_research(const ProviderResearchPlan& plan,
                                          CoordinatorStart started,
                                          ProviderResearchAttemptExecution execution,
                                          std::vector<ProviderAttemptReceipt> attempts,
                                          std::optional<ProviderFallbackReason> fallback_reason);

}  // namespace vask::execution::web::provider
