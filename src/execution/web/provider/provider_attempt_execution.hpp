// One finished provider attempt for one single-query plan, as an adapter hands it back: the
// accepted results as cards and as identified records, and the attempt's receipt with its
// one-entry ledger. The constructor never judges the status against the results; the contract
// check does that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/provider/provider_plans.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::provider {

// One accepted result as an adapter hands it over, before it becomes a record.
struct ProviderAdapterResult {
  std::string title;
  std::string canonical_url;
  std::string snippet;
  std::optional<std::string> source_timestamp;
  std::uint64_t provider_order = 0;
};

// The fixed identity a provider writes into its receipts.
struct ProviderAttemptIdentity {
  PublicSearchProviderId provider_id{};
  PublicSearchTransportId transport_id{};
  std::string_view adapter_version;
  std::string_view parser_version;
  std::uint64_t max_response_bytes = 0;
  std::uint8_t max_redirects = 0;
};

inline constexpr ProviderAttemptIdentity kDuckDuckGoAttemptIdentity{
    PublicSearchProviderId::duckduckgo_lite, PublicSearchTransportId::direct_https,
    "duckduckgo_lite_direct_https.v1", "duckduckgo_lite_associated_records.v1", 2'000'000, 3};
inline constexpr ProviderAttemptIdentity kBraveAttemptIdentity{
    PublicSearchProviderId::brave_search, PublicSearchTransportId::chromium_cdp,
    "brave_chromium_cdp.v1", "brave_result_cards.v2", 262'144, 0};

const ProviderAttemptIdentity& attempt_identity(PublicSearchProviderId provider);

// The plan's values that every attempt receipt carries.
struct AttemptPlanBinding {
  const std::string& query_plan_digest;
  const std::vector<std::string>& canonical_query_digests;
  std::uint64_t max_results;
  std::uint8_t max_retries;
  const std::string& retry_contract_digest;
};

// Sets `receipt`'s schema version, `provider`'s identity and limits, the plan's bindings, the
// attempt order, the budget and the deadline digest; the rest is the caller's.
void stamp_attempt_receipt(ProviderAttemptReceipt& receipt, PublicSearchProviderId provider,
                           std::uint8_t attempt_order, const AttemptPlanBinding& plan,
                           std::uint64_t assigned_provider_budget_ms,
                           const std::string& overall_deadline_digest);

// How an attempt ended, as its adapter reports it.
struct ProviderAttemptEnding {
  ProviderAttemptTerminalStatus terminal_status{};
  std::vector<ProviderAdapterResult> results;
  RejectedResultCounts rejected_result_counts;
  ProviderOwnedResourceCleanupStatus owned_resource_cleanup_status{};
  std::uint64_t elapsed_ms = 0;
  std::optional<std::string> failure_code;
  std::optional<std::string> failure_message;
};

struct ProviderAttemptExecution {
  std::vector<retrieval::SearchResultSnippet> adapter_results;
  std::vector<ProviderResultRecord> records;
  ProviderAttemptReceipt receipt;
  std::optional<std::string> failure_code;
  std::optional<std::string> failure_message;

  // The records (all stamped with one reading of the wall clock, at least 1), their cards and the
  // receipt of `provider`'s attempt `attempt_order` under `plan`. Never fails.
  static ProviderAttemptExecution create(const ProviderSingleQueryPlan& plan,
                                         PublicSearchProviderId provider,
                                         std::uint8_t attempt_order,
                                         std::uint64_t assigned_provider_budget_ms,
                                         const std::string& overall_deadline_digest,
                                         ProviderAttemptEnding ending);
};

}  // namespace vask::execution::web::provider
