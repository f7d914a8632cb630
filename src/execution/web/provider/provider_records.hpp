// The vocabulary of the web search coordinator: the accepted result record, the receipt of one
// provider attempt with its per-query ledger, the coordinator's receipt, their enumerations,
// their strict JSON forms and the digests taken over their compact JSON text (keys in declared
// order, absent optional members left out). Records are plain values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::provider {

enum class PublicSearchProviderId { duckduckgo_lite, brave_search };
constexpr auto enum_texts(PublicSearchProviderId) {
  using enum PublicSearchProviderId;
  return std::to_array<foundation::EnumText<PublicSearchProviderId>>(
      {{duckduckgo_lite, "duckduckgo_lite"}, {brave_search, "brave_search"}});
}

enum class PublicSearchTransportId { direct_https, chromium_cdp };
constexpr auto enum_texts(PublicSearchTransportId) {
  using enum PublicSearchTransportId;
  return std::to_array<foundation::EnumText<PublicSearchTransportId>>(
      {{direct_https, "direct_https"}, {chromium_cdp, "chromium_cdp"}});
}

enum class ProviderAttemptTerminalStatus {
  completed_with_results,
  confirmed_no_results,
  challenge,
  rate_limited,
  unavailable,
  timeout,
  provider_surface_incompatible,
  result_rejected,
  security_failure,
  parser_failure,
  integrity_failure,
  internal_failure,
  cancelled,
  not_started_after_terminal,
};
constexpr auto enum_texts(ProviderAttemptTerminalStatus) {
  using enum ProviderAttemptTerminalStatus;
  return std::to_array<foundation::EnumText<ProviderAttemptTerminalStatus>>({
      {completed_with_results, "completed_with_results"},
      {confirmed_no_results, "confirmed_no_results"},
      {challenge, "challenge"},
      {rate_limited, "rate_limited"},
      {unavailable, "unavailable"},
      {timeout, "timeout"},
      {provider_surface_incompatible, "provider_surface_incompatible"},
      {result_rejected, "result_rejected"},
      {security_failure, "security_failure"},
      {parser_failure, "parser_failure"},
      {integrity_failure, "integrity_failure"},
      {internal_failure, "internal_failure"},
      {cancelled, "cancelled"},
      {not_started_after_terminal, "not_started_after_terminal"},
  });
}

// Value k answers the primary's terminal status k.
enum class ProviderFallbackReason {
  primary_below_minimum_canonical_result_count,
  primary_confirmed_no_results,
  primary_challenge,
  primary_rate_limited,
  primary_unavailable,
  primary_timeout,
  primary_provider_surface_incompatible,
};
constexpr auto enum_texts(ProviderFallbackReason) {
  using enum ProviderFallbackReason;
  return std::to_array<foundation::EnumText<ProviderFallbackReason>>({
      {primary_below_minimum_canonical_result_count,
       "primary_below_minimum_canonical_result_count"},
      {primary_confirmed_no_results, "primary_confirmed_no_results"},
      {primary_challenge, "primary_challenge"},
      {primary_rate_limited, "primary_rate_limited"},
      {primary_unavailable, "primary_unavailable"},
      {primary_timeout, "primary_timeout"},
      {primary_provider_surface_incompatible, "primary_provider_surface_incompatible"},
  });
}

enum class ProviderResultRejectionReason {
  duplicate_destination,
  empty_snippet,
  empty_title,
  invalid_association,
  unsafe_destination,
  unsafe_text,
};
constexpr auto enum_texts(ProviderResultRejectionReason) {
  using enum ProviderResultRejectionReason;
  return std::to_array<foundation::EnumText<ProviderResultRejectionReason>>({
      {duplicate_destination, "duplicate_destination"},
      {empty_snippet, "empty_snippet"},
      {empty_title, "empty_title"},
      {invalid_association, "invalid_association"},
      {unsafe_destination, "unsafe_destination"},
      {unsafe_text, "unsafe_text"},
  });
}

enum class ProviderCoordinatorDisposition {
  selected,
  confirmed_no_results,
  evidence_unavailable,
  technical_failure,
  cancelled,
};
constexpr auto enum_texts(ProviderCoordinatorDisposition) {
  using enum ProviderCoordinatorDisposition;
  return std::to_array<foundation::EnumText<ProviderCoordinatorDisposition>>({
      {selected, "selected"},
      {confirmed_no_results, "confirmed_no_results"},
      {evidence_unavailable, "evidence_unavailable"},
      {technical_failure, "technical_failure"},
      {cancelled, "cancelled"},
  });
}

// Whether the resources a provider owned (the headless browser and its profile) were released.
enum class ProviderOwnedResourceCleanupStatus { not_required, verified, failed, not_established };
constexpr auto enum_texts(ProviderOwnedResourceCleanupStatus) {
  using enum ProviderOwnedResourceCleanupStatus;
  return std::to_array<foundation::EnumText<ProviderOwnedResourceCleanupStatus>>({
      {not_required, "not_required"},
      {verified, "verified"},
      {failed, "failed"},
      {not_established, "not_established"},
  });
}

// Rejected candidates per reason, held (and written) in the reasons' declaration order.
using RejectedResultCounts = std::map<ProviderResultRejectionReason, std::uint64_t>;

}  // namespace vask::execution::web::provider

namespace vask::foundation::record_detail {

// The rejection counts travel as a JSON object keyed by the reason texts.
template <>
Status read_into(const Json& json, execution::web::provider::RejectedResultCounts& out);
template <>
Json write_from(const execution::web::provider::RejectedResultCounts& value);

}  // namespace vask::foundation::record_detail

namespace vask::execution::web::provider {

struct ProviderResultRecord {
  std::string query_id;
  std::string canonical_query_digest;
  std::string result_id;
  std::string title;
  std::string canonical_url;
  std::string snippet;
  std::optional<std::string> source_timestamp;
  std::uint64_t provider_order = 0;
  std::uint64_t retrieved_at_unix_ms = 0;

  friend bool operator==(const ProviderResultRecord&, const ProviderResultRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderResultRecord;
    return closed_record(
        "ProviderResultRecord", required(&T::query_id, "queryId"),
        required(&T::canonical_query_digest, "canonicalQueryDigest"),
        required(&T::result_id, "resultId"), required(&T::title, "title"),
        required(&T::canonical_url, "canonicalUrl"), required(&T::snippet, "snippet"),
        optional(&T::source_timestamp, "sourceTimestamp").omit_when_absent(),
        required(&T::provider_order, "providerOrder"),
        required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"));
  }
};

struct ProviderAttemptLimits {
  std::uint64_t max_results = 0;
  std::uint64_t max_response_bytes = 0;
  std::uint8_t max_redirects = 0;
  std::uint8_t max_retries = 0;

  friend bool operator==(const ProviderAttemptLimits&, const ProviderAttemptLimits&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderAttemptLimits;
    return closed_record("ProviderAttemptLimits", required(&T::max_results, "maxResults"),
                         required(&T::max_response_bytes, "maxResponseBytes"),
                         required(&T::max_redirects, "maxRedirects"),
                         required(&T::max_retries, "maxRetries"));
  }
};

struct ProviderQueryTerminalRecord {
  std::string query_id;
  std::string canonical_query_digest;
  ProviderAttemptTerminalStatus terminal_status{};
  std::uint8_t attempt_count = 0;
  std::uint64_t result_count = 0;
  std::uint64_t rejected_result_count = 0;
  std::optional<std::string> failure_code;

  friend bool operator==(const ProviderQueryTerminalRecord&,
                         const ProviderQueryTerminalRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderQueryTerminalRecord;
    return closed_record("ProviderQueryTerminalRecord", required(&T::query_id, "queryId"),
                         required(&T::canonical_query_digest, "canonicalQueryDigest"),
                         required(&T::terminal_status, "terminalStatus"),
                         required(&T::attempt_count, "attemptCount"),
                         required(&T::result_count, "resultCount"),
                         required(&T::rejected_result_count, "rejectedResultCount"),
                         optional(&T::failure_code, "failureCode").omit_when_absent());
  }
};

struct ProviderAttemptReceipt {
  std::uint16_t schema_version = 1;
  PublicSearchProviderId provider_id{};
  PublicSearchTransportId transport_id{};
  std::string adapter_version;
  std::string parser_version;
  std::uint8_t attempt_order = 0;
  std::string query_plan_digest;
  std::vector<std::string> canonical_query_digests;
  ProviderAttemptLimits limits;
  std::string retry_contract_digest;
  std::uint64_t assigned_provider_budget_ms = 0;
  std::string overall_deadline_digest;
  std::vector<ProviderQueryTerminalRecord> query_terminal_ledger;
  ProviderAttemptTerminalStatus terminal_status{};
  std::uint64_t result_count = 0;
  RejectedResultCounts rejected_result_counts;
  std::optional<std::string> canonical_result_set_digest;
  ProviderOwnedResourceCleanupStatus owned_resource_cleanup_status{};
  std::uint64_t elapsed_ms = 0;

  friend bool operator==(const ProviderAttemptReceipt&, const ProviderAttemptReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderAttemptReceipt;
    return closed_record(
        "ProviderAttemptReceipt", required(&T::schema_version, "schemaVersion"),
        required(&T::provider_id, "providerId"), required(&T::transport_id, "transportId"),
        required(&T::adapter_version, "adapterVersion"),
        required(&T::parser_version, "parserVersion"),
        required(&T::attempt_order, "attemptOrder"),
        required(&T::query_plan_digest, "queryPlanDigest"),
        required(&T::canonical_query_digests, "canonicalQueryDigests"),
        required(&T::limits, "limits"), required(&T::retry_contract_digest, "retryContractDigest"),
        required(&T::assigned_provider_budget_ms, "assignedProviderBudgetMs"),
        required(&T::overall_deadline_digest, "overallDeadlineDigest"),
        required(&T::query_terminal_ledger, "queryTerminalLedger"),
        required(&T::terminal_status, "terminalStatus"), required(&T::result_count, "resultCount"),
        required(&T::rejected_result_counts, "rejectedResultCounts"),
        optional(&T::canonical_result_set_digest, "canonicalResultSetDigest").omit_when_absent(),
        required(&T::owned_resource_cleanup_status, "ownedResourceCleanupStatus"),
        required(&T::elapsed_ms, "elapsedMs"));
  }

  // sha256_hex of the receipt's compact JSON text, nothing left out.
  std::string digest() const;
};

struct ProviderCoordinatorReceipt {
  std::uint16_t schema_version = 1;
  std::string provider_policy;
  std::string query_plan_digest;
  std::string overall_deadline_digest;
  std::uint64_t coordinator_reserve_ms = 0;
  std::uint64_t minimum_canonical_result_count = 0;
  std::vector<std::string> ordered_attempt_receipt_digests;
  bool fallback_executed = false;
  std::optional<ProviderFallbackReason> fallback_reason;
  std::optional<PublicSearchProviderId> selected_provider;
  std::optional<std::string> selected_result_set_digest;
  ProviderCoordinatorDisposition final_disposition{};
  std::uint64_t elapsed_ms = 0;

  friend bool operator==(const ProviderCoordinatorReceipt&,
                         const ProviderCoordinatorReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderCoordinatorReceipt;
    return closed_record(
        "ProviderCoordinatorReceipt", required(&T::schema_version, "schemaVersion"),
        required(&T::provider_policy, "providerPolicy"),
        required(&T::query_plan_digest, "queryPlanDigest"),
        required(&T::overall_deadline_digest, "overallDeadlineDigest"),
        required(&T::coordinator_reserve_ms, "coordinatorReserveMs"),
        required(&T::minimum_canonical_result_count, "minimumCanonicalResultCount"),
        required(&T::ordered_attempt_receipt_digests, "orderedAttemptReceiptDigests"),
        required(&T::fallback_executed, "fallbackExecuted"),
        optional(&T::fallback_reason, "fallbackReason").omit_when_absent(),
        optional(&T::selected_provider, "selectedProvider").omit_when_absent(),
        optional(&T::selected_result_set_digest, "selectedResultSetDigest").omit_when_absent(),
        required(&T::final_disposition, "finalDisposition"),
        required(&T::elapsed_ms, "elapsedMs"));
  }

  // sha256_hex of the receipt's compact JSON text, nothing left out.
  std::string digest() const;
};

// sha256_hex of the compact JSON text of `value`, members in the value's own order.
std::string digest_json(const foundation::Json& value);

// The `resultId` of a record: digest_json of {providerId, canonicalQueryDigest, title,
// canonicalUrl, snippet}, so the same result has the same identity whichever query asked for it
// and whenever it was fetched.
std::string result_identity_digest(PublicSearchProviderId provider,
                                   const ProviderResultRecord& record);

// digest_json of the records as [{queryId, canonicalQueryDigest, resultId, title, canonicalUrl,
// snippet, sourceTimestamp (null when absent)}...], leaving out rank and retrieval time; none for
// an empty list.
std::optional<std::string> canonical_result_set_digest(
    const std::vector<ProviderResultRecord>& records);

}  // namespace vask::execution::web::provider
