#include "execution/web/provider/coordinator/coordinator_outcomes.hpp"

namespace vask::execution::web::provider {
namespace {

// The fields both plan kinds give the receipt.
struct PlanBinding {
  const std::string& query_plan_digest;
  const std::string& overall_deadline_digest;
  std::uint64_t coordinator_reserve_ms;
  std::uint64_t minimum_canonical_result_count;
};

ProviderCoordinatorReceipt receipt_for(const PlanBinding& plan, CoordinatorStart started,
                                       const std::vector<ProviderAttemptReceipt>& attempts,
                                       std::optional<ProviderFallbackReason> fallback_reason,
                                       std::optional<PublicSearchProviderId> selected_provider,
                                       std::optional<std::string> selected_result_set_digest,
                                       ProviderCoordinatorDisposition disposition) {
  ProviderCoordinatorReceipt receipt;
  receipt.schema_version = 1;
  receipt.provider_policy = std::string(kProviderPolicy);
  receipt.query_plan_digest = plan.query_plan_digest;
  receipt.overall_deadline_digest = plan.overall_deadline_digest;
  receipt.coordinator_reserve_ms = plan.coordinator_reserve_ms;
  receipt.minimum_canonical_result_count = plan.minimum_canonical_result_count;
  for (const ProviderAttemptReceipt& attempt : attempts) {
    receipt.ordered_attempt_receipt_digests.push_back(attempt.digest());
  }
  receipt.fallback_executed = attempts.size() == 2;
  receipt.fallback_reason = fallback_reason;
  receipt.selected_provider = selected_provider;
  receipt.selected_result_set_digest = std::move(selected_result_set_digest);
  receipt.final_disposition = disposition;
  receipt.elapsed_ms = whole_milliseconds(std::chrono::steady_clock::now() - started);
  return receipt;
}

PlanBinding binding(const ProviderSingleQueryPlan& plan, const std::string& deadline_digest) {
  return {plan.query_plan_digest, deadline_digest, 0, plan.minimum_canonical_result_count};
}

PlanBinding binding(const ProviderResearchPlan& plan) {
  return {plan.query_plan_digest, plan.overall_deadline_digest, plan.coordinator_reserve_ms,
          plan.minimum_canonical_result_count};
}

}  // namespace

ProviderCoordinatorReceipt coordinator_receipt(
    const ProviderSingleQueryPlan& plan, const std::string& overall_deadline_digest,
    CoordinatorStart started, const std::vector<ProviderAttemptReceipt>& attempts,
    std::optional<ProviderFallbackReason> fallback_reason,
    std::optional<PublicSearchProviderId> selected_provider,
    std::optional<std::string> selected_result_set_digest,
    ProviderCoordinatorDisposition disposition) {
  return receipt_for(binding(plan, overall_deadline_digest), started, attempts, fallback_reason,
                     selected_provider, std::move(selected_result_set_digest), disposition);
}

ProviderCoordinatorReceipt research_coordinator_receipt(
    const ProviderResearchPlan& plan, CoordinatorStart started,
    const std::vector<ProviderAttemptReceipt>& attempts,
    std::optional<ProviderFallbackReason> fallback_reason,
    std::optional<PublicSearchProviderId> selected_provider,
    std::optional<std::string> selected_result_set_digest,
    ProviderCoordinatorDisposition disposition) {
  return receipt_for(binding(plan), started, attempts, fallback_reason, selected_provider,
                     std::move(selected_result_set_digest), disposition);
}

ProviderCoordinatorFailure coordinator_failure(const ProviderSingleQueryPlan& plan,
                                               const std::string& overall_deadline_digest,
                                               CoordinatorStart started,
                                               std::vector<ProviderAttemptReceipt> attempts,
                                               std::optional<ProviderFallbackReason> fallback_reason,
                                               ProviderCoordinatorDisposition disposition,
                                               std::string code, std::string message) {
  ProviderCoordinatorReceipt receipt = coordinator_receipt(
      plan, overall_deadline_digest, started, attempts, fallback_reason, std::nullopt,
      std::nullopt, disposition);
  return {std::move(code), std::move(message), std::move(attempts), std::move(receipt)};
}

ProviderCoordinatorFailure research_coordinator_failure(
    const ProviderResearchPlan& plan, CoordinatorStart started,
    std::vector<ProviderAttemptReceipt> attempts,
    std::optional<ProviderFallbackReason> fallback_reason,
    ProviderCoordinatorDisposition disposition, std::string code, std::string message) {
  ProviderCoordinatorReceipt receipt = research_coordinator_receipt(
      plan, started, attempts, fallback_reason, std::nullopt, std::nullopt, disposition);
  return {std::move(code), std::move(message), std::move(attempts), std::move(receipt)};
}

ProviderRetrievalOutcome selected_retrieval(const ProviderSingleQueryPlan& plan,
                                            const std::string& overall_deadline_digest,
                                            CoordinatorStart started,
                                            ProviderAttemptExecution execution,
                                            std::vector<ProviderAttemptReceipt> attempts,
                                            std::optional<ProviderFallbackReason> fallback_reason) {
  if (attempts.empty()) attempts.push_back(execution.receipt);
  ProviderCoordinatorReceipt receipt = coordinator_receipt(
      plan, overall_deadline_digest, started, attempts, fallback_reason,
      execution.receipt.provider_id, execution.receipt.canonical_result_set_digest,
      ProviderCoordinatorDisposition::selected);
  return {std::move(execution.adapter_results), std::move(execution.records), std::move(attempts),
          std::move(receipt)};
}

ProviderResearchOutcome selected_research(const ProviderResearchPlan& plan,
                                          CoordinatorStart started,
                                          ProviderResearchAttemptExecution execution,
                                          std::vector<ProviderAttemptReceipt> attempts,
                                          std::optional<ProviderFallbackReason> fallback_reason) {
  if (attempts.empty()) attempts.push_back(execution.receipt);
  ProviderCoordinatorReceipt receipt = research_coordinator_receipt(
      plan, started, attempts, fallback_reason, execution.receipt.provider_id,
      execution.receipt.canonical_result_set_digest, ProviderCoordinatorDisposition::selected);
  return {std::move(execution.query_results), std::move(execution.records), std::move(attempts),
          std::move(receipt)};
}

}  // namespace vask::execution::web::provider
