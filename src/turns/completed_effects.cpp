#include "turns/completed_effects.hpp"

#include <algorithm>
#include <utility>

#include "execution/postconditions/receipt_integrity.hpp"
#include "execution/postconditions/semantic_evidence.hpp"
#include "foundation/digest.hpp"
#include "turns/internal/text_rules.hpp"

namespace vask::turns {
namespace {

using execution::receipts::NativeReceipt;
using foundation::Json;

ContractCheck refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// The string value of `key` in `object`, when `object` is an object holding a string there.
std::optional<std::string> string_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The first of nativeIdentifier, canonicalPath and identifier that holds a string.
std::optional<std::string> native_identifier(const Json& native_result) {
  for (std::string_view key : {"nativeIdentifier", "canonicalPath", "identifier"}) {
    if (auto value = string_member(native_result, key)) return value;
  }
  return std::nullopt;
}

// Whether the receipt names exactly the capability, executor and resolver of the descriptor.
bool bound_to_descriptor(const NativeReceipt& receipt,
                         const routing::CapabilityDescriptor& descriptor) {
  return receipt.capability_id == descriptor.capability_id &&
         receipt.native_executor_id == descriptor.native_executor_id &&
         receipt.resource_resolver_id == descriptor.resource_resolver_id;
}

}  // namespace

ContractCheck CompletedEffectSetV1::record_verified_receipt(
    const NativeReceipt& receipt, const routing::CapabilityDescriptor& descriptor,
    std::string_view localization_key) {
  auto completion_key = descriptor.completion_localization_key();
  if (!completion_key) return refuse(completion_key.error().message);
  if (*completion_key != localization_key) {
    return refuse("completed effect localization is not bound to the capability manifest");
  }
  if (!bound_to_descriptor(receipt, descriptor)) {
    return refuse("completed effect receipt is not bound to the capability manifest");
  }
  if (!receipt.expectation_digest) return refuse("completed effect expectation digest is missing");
  if (auto intact =
          execution::postconditions::validate_semantic_integrity(receipt,
                                                                 *receipt.expectation_digest);
      !intact) {
    return intact;
  }
  if (!receipt.postcondition_evidence) {
    return refuse("completed effect postcondition evidence is missing");
  }
  auto evidence = execution::postconditions::SemanticPostconditionEvidence::from_json_value(
      *receipt.postcondition_evidence);
  if (!evidence) return refuse("completed effect postcondition evidence is invalid");
  if (evidence->verifier_id != descriptor.postcondition_verifier_id) {
    return refuse("completed effect evidence is not bound to the manifest verifier");
  }
  const Json no_result;
  const Json& native_result = receipt.native_result ? *receipt.native_result : no_result;
  std::optional<std::string> artifact_sha256 = string_member(native_result, "contentSha256");
  if (artifact_sha256 && !foundation::is_lower_hex_digest(*artifact_sha256)) {
    return refuse("completed effect artifact digest is invalid");
  }
  if (!receipt.evidence_digest) return refuse("completed effect evidence digest is missing");

  CompletedEffectV1 effect;
  effect.receipt_id = receipt.receipt_id;
  effect.capability_id = receipt.capability_id;
  effect.localization_key = std::string(localization_key);
  effect.effect_digest = receipt.effect_digest;
  effect.evidence_digest = *receipt.evidence_digest;
  effect.artifact_id = string_member(native_result, "artifactId");
  effect.artifact_sha256 = std::move(artifact_sha256);
  if (auto identifier = native_identifier(native_result)) {
    effect.native_identifier_sha256 = foundation::sha256_hex(*identifier);
  }

  auto held = std::ranges::find(effects, effect.receipt_id, &CompletedEffectV1::receipt_id);
  if (held != effects.end()) {
    if (*held == effect) return {};
    return refuse("completed effect receipt identifier is already bound to different evidence");
  }
  schema_version = 1;
  effects.push_back(std::move(effect));
  return {};
}

}  // namespace vask::turns
