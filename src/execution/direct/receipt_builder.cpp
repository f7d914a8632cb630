#include "execution/direct/receipt_builder.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "routing/decision_validation.hpp"

namespace vask::execution::direct {
namespace {

std::optional<std::string> sole_available_provider(const routing::TurnSnapshot& snapshot) {
  std::optional<std::string> found;
  for (const auto& [provider, available] : snapshot.provider_availability) {
    if (!available) continue;
    if (found) return std::nullopt;
    found = provider;
  }
  return found;
}

}  // namespace

receipts::NativeReceipt build_receipt(const routing::TurnSnapshot& snapshot,
                                      const routing::TurnDecision& decision,
                                      const std::optional<std::string>& content_model_id,
                                      const routing::CapabilityDescriptor& descriptor,
                                      const effects::EffectDescriptorV0& effect,
                                      ReceiptParts parts) {
  receipts::NativeReceipt receipt;
  receipt.schema_version = receipts::kNativeReceiptSchemaVersion;
  std::string id_text = parts.execution_id;
  id_text += '\0';
  id_text += parts.effect_digest;
  id_text += '\0';
  id_text += std::to_string(parts.finished_at_unix_ms);
  receipt.receipt_id = "receipt-" + foundation::sha256_hex(id_text).substr(0, 24);
  receipt.turn_id = snapshot.turn_id;
  receipt.execution_id = std::move(parts.execution_id);
  receipt.capability_id = effect.capability_id;
  receipt.native_executor_id = descriptor.native_executor_id;
  receipt.resource_resolver_id = descriptor.resource_resolver_id;
  receipt.effect_digest = std::move(parts.effect_digest);
  receipt.decision_digest = std::move(parts.decision_digest);
  receipt.expectation_digest = std::move(parts.expectation_digest);
  receipt.evidence_digest = std::move(parts.evidence_digest);
  receipt.started_at_unix_ms = parts.started_at_unix_ms;
  receipt.finished_at_unix_ms = parts.finished_at_unix_ms;
  for (const effects::CanonicalResource& resource : effect.canonical_resources) {
    receipt.resolved_resource_summary.push_back(resource.resource_type + ":" +
                                                resource.canonical_identifier);
  }
  for (const effects::EffectDestination& destination : effect.destinations) {
    receipt.destination_summary.push_back(destination.destination_type + ":" +
                                          destination.canonical_identifier);
  }
  receipt.native_result = std::move(parts.native_result);
  receipt.postcondition_evidence = std::move(parts.postcondition_evidence);
  receipt.retry_state = std::move(parts.retry_state);
  receipt.reasoning_route = decision.reasoning_route;
  if (decision.reasoning_route == routing::ReasoningRoute::cloud) {
    receipt.content_model_provider_id = sole_available_provider(snapshot);
  }
  receipt.content_model_id = content_model_id;
  receipt.router_model_id = decision.router_model_id;
  receipt.status = parts.status;
  receipt.failure_code = std::move(parts.failure_code);
  receipt.failure_detail = std::move(parts.failure_detail);
  return receipt;
}

std::string execution_id(std::string_view prefix, std::string_view semantic_binding_digest,
                         std::uint64_t started_at_unix_ms) {
  std::string id(prefix);
  id += semantic_binding_digest.substr(0, 16);
  id += '-';
  id += std::to_string(started_at_unix_ms);
  return id;
}

DirectResult<std::string> decision_digest(const routing::TurnDecision& decision) {
  auto digest = routing::turn_decision_digest(decision);
  if (!digest) return direct_failure(DirectExecutionErrorKind::serialize, digest.error().message);
  return std::move(*digest);
}

}  // namespace vask::execution::direct
