// Builds the receipt of one execution, reconciliation or migration from the call and the parts
// its path decided, and the identities cut from the call's semantic binding digest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "execution/direct/direct_execution_error.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"

namespace vask::execution::direct {

// What a path decides about its receipt; the rest comes from the call.
struct ReceiptParts {
  std::string execution_id;
  std::string effect_digest;  // the call's semantic binding digest
  std::string decision_digest;
  std::uint64_t started_at_unix_ms = 0;
  std::uint64_t finished_at_unix_ms = 0;
  std::optional<std::string> expectation_digest;
  std::optional<std::string> evidence_digest;
  std::optional<foundation::Json> native_result;
  std::optional<foundation::Json> postcondition_evidence;
  receipts::NativeReceiptStatus status = receipts::NativeReceiptStatus::success;
  std::optional<std::string> failure_code;
  std::optional<std::string> failure_detail;
  std::string retry_state;
};

// A schema 3 receipt: `parts`, the effect's capability id and resource and destination
// summaries, the descriptor's executor and resolver ids, the snapshot's turn id, the decision's
// route and router model, the content model id, and the provider id when the route is cloud and
// exactly one provider of the snapshot is available. Its id is "receipt-" and 24 hex digits of
// SHA-256(execution id, NUL, effect digest, NUL, finish time).
receipts::NativeReceipt build_receipt(const routing::TurnSnapshot& snapshot,
                                      const routing::TurnDecision& decision,
                                      const std::optional<std::string>& content_model_id,
                                      const routing::CapabilityDescriptor& descriptor,
                                      const effects::EffectDescriptorV0& effect,
                                      ReceiptParts parts);

// `prefix` ("exec-", "reconcile-", "reconcile-absent-", "migrate-"), the first 16 characters of
// `semantic_binding_digest`, "-" and `started_at_unix_ms` in decimal.
std::string execution_id(std::string_view prefix, std::string_view semantic_binding_digest,
                         std::uint64_t started_at_unix_ms);

// The SHA-256 of the decision's compact JSON in field order. Errors: serialize.
DirectResult<std::string> decision_digest(const routing::TurnDecision& decision);

}  // namespace vask::execution::direct
