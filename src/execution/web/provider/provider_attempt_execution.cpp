#include "execution/web/provider/provider_attempt_execution.hpp"

#include <algorithm>

#include "foundation/clock.hpp"

namespace vask::execution::web::provider {

const ProviderAttemptIdentity& attempt_identity(PublicSearchProviderId provider) {
  return provider == PublicSearchProviderId::duckduckgo_lite ? kDuckDuckGoAttemptIdentity
                                                             : kBraveAttemptIdentity;
}

void stamp_attempt_receipt(ProviderAttemptReceipt& receipt, PublicSearchProviderId provider,
                           std::uint8_t attempt_order, const AttemptPlanBinding& plan,
                           std::uint64_t assigned_provider_budget_ms,
                           const std::string& overall_deadline_digest) {
  const ProviderAttemptIdentity& identity = attempt_identity(provider);
  receipt.schema_version = 1;
  receipt.provider_id = identity.provider_id;
  receipt.transport_id = identity.transport_id;
  receipt.adapter_version = std::string(identity.adapter_version);
  receipt.parser_version = std::string(identity.parser_version);
  receipt.attempt_order = attempt_order;
  receipt.query_plan_digest = plan.query_plan_digest;
  receipt.canonical_query_digests = plan.canonical_query_digests;
  receipt.limits = {.max_results = plan.max_results,
                    .max_response_bytes = identity.max_response_bytes,
                    .max_redirects = identity.max_redirects,
                    .max_retries = plan.max_retries};
  receipt.retry_contract_digest = plan.retry_contract_digest;
  receipt.assigned_provider_budget_ms = assigned_provider_budget_ms;
  receipt.overall_deadline_digest = overall_deadline_digest;
}

ProviderAttemptExecution ProviderAttemptExecution::create(
    const ProviderSingleQueryPlan& plan, PublicSearchProviderId provider,
    std::uint8_t attempt_order, std::uint64_t assigned_provider_budget_ms,
    const std::string& overall_deadline_digest, ProviderAttemptEnding ending) {
  const std::uint64_t retrieved_at = std::max<std::uint64_t>(foundation::unix_time_ms_u64(), 1);

  ProviderAttemptExecution execution;
  for (ProviderAdapterResult& result : ending.results) {
    ProviderResultRecord record;
    record.query_id = plan.query_id;
    record.canonical_query_digest = plan.canonical_query_digest;
    record.title = result.title;
    record.canonical_url = result.canonical_url;
    record.snippet = result.snippet;
    record.source_timestamp = result.source_timestamp;
    record.provider_order = result.provider_order;
    record.retrieved_at_unix_ms = retrieved_at;
    record.result_id = result_identity_digest(provider, record);
    execution.records.push_back(std::move(record));
    execution.adapter_results.push_back(
        {std::move(result.title), std::move(result.canonical_url), std::move(result.snippet),
         std::move(result.source_timestamp)});
  }

  std::uint64_t rejected = 0;
  for (const auto& [reason, count] : ending.rejected_result_counts) rejected += count;

  ProviderAttemptReceipt& receipt = execution.receipt;
  const std::vector<std::string> digests = {plan.canonical_query_digest};
  stamp_attempt_receipt(receipt, provider, attempt_order,
                        {plan.query_plan_digest, digests, plan.max_results, plan.max_retries,
                         plan.retry_contract_digest},
                        assigned_provider_budget_ms, overall_deadline_digest);
  receipt.query_terminal_ledger = {{plan.query_id, plan.canonical_query_digest,
                                    ending.terminal_status, 1, execution.records.size(), rejected,
                                    ending.failure_code}};
  receipt.terminal_status = ending.terminal_status;
  receipt.result_count = execution.records.size();
  receipt.rejected_result_counts = std::move(ending.rejected_result_counts);
  receipt.canonical_result_set_digest = canonical_result_set_digest(execution.records);
  receipt.owned_resource_cleanup_status = ending.owned_resource_cleanup_status;
  receipt.elapsed_ms = ending.elapsed_ms;
  execution.failure_code = std::move(ending.failure_code);
  execution.failure_message = std::move(ending.failure_message);
  return execution;
}

}  // namespace vask::execution::web::provider
