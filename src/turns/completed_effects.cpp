#include "turns/completed_effects.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "foundation/digest.hpp"
#include "turns/text_rules.hpp"

namespace vask::turns {
namespace {

using foundation::Json;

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

}  // namespace

ContractCheck CompletedEffectSetV1::record(CompletedEffectV1 effect) {
  auto held = std::ranges::find(effects, effect.receipt_id, &CompletedEffectV1::receipt_id);
  if (held != effects.end()) {
    if (*held == effect) return {};
    return std::unexpected(
        std::string("completed effect receipt identifier is already bound to different evidence"));
  }
  schema_version = 1;
  effects.push_back(std::move(effect));
  return {};
}

std::expected<CompletedEffectV1, std::string> completed_effect_from_receipt(
    const Json& receipt, std::string localization_key) {
  auto receipt_id = string_member(receipt, "receiptId");
  auto capability_id = string_member(receipt, "capabilityId");
  auto effect_digest = string_member(receipt, "effectDigest");
  if (!receipt_id || !capability_id || !effect_digest) {
    return std::unexpected(
        std::string("completed effect receipt is not bound to the capability manifest"));
  }
  const Json no_result;
  const Json* native_result = &no_result;
  if (auto found = receipt.find("nativeResult"); found != receipt.end() && !found->is_null()) {
    native_result = &*found;
  }
  std::optional<std::string> artifact_sha256;
  if (native_result->is_object()) {
    if (auto found = native_result->find("contentSha256");
        found != native_result->end() && found->is_string()) {
      if (!is_sha256_hex(found->get_ref<const std::string&>())) {
        return std::unexpected(std::string("completed effect artifact digest is invalid"));
      }
      artifact_sha256 = found->get<std::string>();
    }
  }
  auto evidence_digest = string_member(receipt, "evidenceDigest");
  if (!evidence_digest) {
    return std::unexpected(std::string("completed effect evidence digest is missing"));
  }
  CompletedEffectV1 effect;
  effect.receipt_id = std::move(*receipt_id);
  effect.capability_id = std::move(*capability_id);
  effect.localization_key = std::move(localization_key);
  effect.effect_digest = std::move(*effect_digest);
  effect.evidence_digest = std::move(*evidence_digest);
  effect.artifact_id = string_member(*native_result, "artifactId");
  effect.artifact_sha256 = std::move(artifact_sha256);
  if (auto identifier = native_identifier(*native_result)) {
    effect.native_identifier_sha256 = foundation::sha256_hex(*identifier);
  }
  return effect;
}

}  // namespace vask::turns
