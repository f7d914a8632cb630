// The check that a finished coordinated search obeyed the "duckduckgo_then_brave_v1" policy,
// made from its receipts alone: the receipts belong to the plan, each attempt ran with its
// provider's fixed identity, limits and budget, the fallback ran exactly when the primary's
// outcome called for it, and the selected batch is exactly the batch the receipts name. The
// checks answer yes or no, never repair, and may be run again at any time. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "execution/web/provider/provider_plans.hpp"
#include "execution/web/provider/provider_records.hpp"

namespace vask::execution::web::provider {

bool verify_research_provider_contract(const ProviderResearchPlan& plan,
                                       const std::vector<ProviderAttemptReceipt>& attempts,
                                       const ProviderCoordinatorReceipt& coordinator,
                                       const std::vector<ProviderResultRecord>& selected);

bool verify_single_query_provider_contract(const ProviderSingleQueryPlan& plan,
                                           const std::vector<ProviderAttemptReceipt>& attempts,
                                           const ProviderCoordinatorReceipt& coordinator,
                                           const std::vector<ProviderResultRecord>& selected);

// The receipt's own consistency: sums, rejection map, digest presence, clean-up and the walk of
// its ledger against its terminal status, for a plan of `plan_query_count` queries.
bool valid_attempt_receipt_semantics(std::size_t plan_query_count,
                                     const ProviderAttemptReceipt& receipt);

// Each record bound to its plan query, identified, well formed, and not repeated.
bool valid_selected_result_records(const ProviderResearchPlan& plan,
                                   PublicSearchProviderId provider,
                                   const std::vector<ProviderResultRecord>& selected);
bool valid_single_query_result_records(const ProviderSingleQueryPlan& plan,
                                       PublicSearchProviderId provider,
                                       const std::vector<ProviderResultRecord>& selected);

// The selected records per query equal the ledger's result counts, and name no other query.
bool selected_records_match_query_ledger(
    const std::vector<ProviderQueryTerminalRecord>& ledger,
    const std::vector<ProviderResultRecord>& selected);

// The fallback reason the primary's status calls for, given its result count and the plan's
// minimum; none when the fallback must not run.
std::optional<ProviderFallbackReason> fallback_reason_for(ProviderAttemptTerminalStatus status,
                                                          std::uint64_t result_count,
                                                          std::uint64_t minimum);

}  // namespace vask::execution::web::provider
