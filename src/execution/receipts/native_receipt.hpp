// The receipt of one native capability execution: what ran, for which turn and decision, what it
// touched, what it returned, its postcondition evidence and how it ended. A plain value built
// once by the executor; written compact, pretty or as a JSON value, and read back from any.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/contracts.hpp"

namespace vask::execution::receipts {

inline constexpr std::uint16_t kNativeReceiptSchemaVersion = 3;

enum class NativeReceiptStatus { success, partial, failed, cancelled, unknown_outcome };

constexpr auto enum_texts(NativeReceiptStatus) {
  using enum NativeReceiptStatus;
  return std::to_array<foundation::EnumText<NativeReceiptStatus>>(
      {{success, "success"},
       {partial, "partial"},
       {failed, "failed"},
       {cancelled, "cancelled"},
       {unknown_outcome, "unknown_outcome"}});
}

struct NativeReceipt {
  std::uint16_t schema_version = kNativeReceiptSchemaVersion;
  std::string receipt_id;
  std::string turn_id;
  std::string execution_id;
  std::string capability_id;
  std::optional<std::string> native_executor_id;    // left out when absent
  std::optional<std::string> resource_resolver_id;  // left out when absent
  std::string effect_digest;
  std::string decision_digest;
  std::optional<std::string> expectation_digest;  // left out when absent
  std::optional<std::string> evidence_digest;     // left out when absent
  std::uint64_t started_at_unix_ms = 0;
  std::uint64_t finished_at_unix_ms = 0;
  std::vector<std::string> resolved_resource_summary;      // "type:identifier" per resource
  std::vector<std::string> destination_summary;            // "type:identifier" per destination
  std::optional<foundation::Json> native_result;           // null when absent
  std::optional<foundation::Json> postcondition_evidence;  // null when absent
  std::string retry_state;
  routing::ReasoningRoute reasoning_route = routing::ReasoningRoute::local;
  std::optional<std::string> content_model_provider_id;  // left out when absent
  std::optional<std::string> content_model_id;           // null when absent
  std::string router_model_id;
  NativeReceiptStatus status = NativeReceiptStatus::success;
  std::optional<std::string> failure_code;    // null when absent
  std::optional<std::string> failure_detail;  // left out when absent

  // Reading: unknown keys ignored; optional members missing or null are absent; nothing beyond
  // types is checked (no version, digest, id or time relation).
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NativeReceipt;
    return open_record(
        "NativeReceipt", required(&T::schema_version, "schemaVersion"),
        required(&T::receipt_id, "receiptId"), required(&T::turn_id, "turnId"),
        required(&T::execution_id, "executionId"), required(&T::capability_id, "capabilityId"),
        optional(&T::native_executor_id, "nativeExecutorId").omit_when_absent(),
        optional(&T::resource_resolver_id, "resourceResolverId").omit_when_absent(),
        required(&T::effect_digest, "effectDigest"),
        required(&T::decision_digest, "decisionDigest"),
        optional(&T::expectation_digest, "expectationDigest").omit_when_absent(),
        optional(&T::evidence_digest, "evidenceDigest").omit_when_absent(),
        required(&T::started_at_unix_ms, "startedAtUnixMs"),
        required(&T::finished_at_unix_ms, "finishedAtUnixMs"),
        required(&T::resolved_resource_summary, "resolvedResourceSummary"),
        required(&T::destination_summary, "destinationSummary"),
        optional(&T::native_result, "nativeResult"),
        optional(&T::postcondition_evidence, "postconditionEvidence"),
        required(&T::retry_state, "retryState"), required(&T::reasoning_route, "reasoningRoute"),
        optional(&T::content_model_provider_id, "contentModelProviderId").omit_when_absent(),
        optional(&T::content_model_id, "contentModelId"),
        required(&T::router_model_id, "routerModelId"), required(&T::status, "status"),
        optional(&T::failure_code, "failureCode"),
        optional(&T::failure_detail, "failureDetail").omit_when_absent());
  }

  // Every member equal; the two JSON values compared as JSON values (member order ignored, an
  // integer never equal to a double).
  friend bool operator==(const NativeReceipt& a, const NativeReceipt& b);
};

// The receipt as a JSON object value, members in declared order.
foundation::Json receipt_json(const NativeReceipt& receipt);

// The receipt as one compact JSON object (no white space), members in declared order.
std::string write_receipt_compact(const NativeReceipt& receipt);

// The receipt as indented text (write_pretty_json): members one step deeper than `depth`, the
// closing brace at `depth`, the opening brace unindented, no final line feed.
std::string write_receipt_pretty(const NativeReceipt& receipt, std::size_t indent_step,
                                 std::size_t depth);

// Sets `object[key]` to an array of receipt_json of each receipt, in order.
// Requires: `object` is a JSON object (or null, which becomes one).
void put_receipt_list(foundation::Json& object, std::string_view key,
                      std::span<const NativeReceipt> receipts);

// Reads one receipt from JSON text; only white space may follow it. Errors: the JSON reader's
// (duplicate keys among them) and the record reader's (missing field, invalid type, unknown
// variant), with code foundation::kJsonRecordInvalid for the latter.
foundation::Result<NativeReceipt> read_receipt_text(std::string_view text);

// As read_receipt_text, over raw bytes (a file's contents).
foundation::Result<NativeReceipt> read_receipt_bytes(std::span<const std::uint8_t> bytes);

// Reads one receipt from a parsed JSON value (e.g. one element of a "nativeReceipts" array).
foundation::Result<NativeReceipt> read_receipt_value(const foundation::Json& json);

// The digest a store keeps beside a stored receipt: SHA-256 (lower-case hex) of exactly the stored
// compact text. A store writes the receipt once with write_receipt_compact, keeps those bytes,
// and before reading them back checks this digest against the one it kept.
std::string stored_receipt_digest(std::string_view stored_text);

}  // namespace vask::execution::receipts
