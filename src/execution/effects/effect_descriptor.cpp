#include "execution/effects/effect_descriptor.hpp"

#include <new>
#include <utility>

#include "execution/arguments/identity_text.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::effects {

namespace {

using arguments::is_identity_text;
using arguments::is_lower_hex_digest;

std::unexpected<EffectDescriptorError> fail(EffectDescriptorErrorKind kind,
                                            std::string detail = {}) {
  return std::unexpected(EffectDescriptorError{kind, std::move(detail)});
}

constexpr std::string_view kSemanticDomain = "vask.effect.semantic.v1";

}  // namespace

std::string EffectDescriptorError::message() const {
  switch (kind) {
    case EffectDescriptorErrorKind::UnsupportedSchema:
      return "effect schema version is unsupported";
    case EffectDescriptorErrorKind::InvalidField:
      return "effect has invalid " + detail;
    case EffectDescriptorErrorKind::InvalidResolvedArgumentDigest:
      return "effect resolved argument digest is not lowercase SHA-256";
    case EffectDescriptorErrorKind::InvalidSemanticExpectationDigest:
      return "effect semantic expectation digest is not lowercase SHA-256";
    case EffectDescriptorErrorKind::ObjectCountExceedsBlastRadius:
      return "effect object count exceeds its declared blast radius";
    case EffectDescriptorErrorKind::Serialization:
      return "effect serialization failed: " + detail;
  }
  return "effect schema version is unsupported";
}

EffectResult<void> EffectDescriptorV0::validate() const {
  if (schema_version != kEffectSchemaVersion)
    return fail(EffectDescriptorErrorKind::UnsupportedSchema);
  const std::pair<const std::string*, std::string_view> identities[] = {
      {&operation, "operation"},
      {&capability_id, "capability id"},
      {&origin_turn_id, "origin turn id"},
      {&proposed_action_id, "proposed action id"},
      {&idempotency_key, "idempotency key"},
  };
  for (const auto& [text, label] : identities) {
    if (!is_identity_text(*text)) {
      return fail(EffectDescriptorErrorKind::InvalidField, std::string(label));
    }
  }
  if (!is_lower_hex_digest(resolved_argument_digest)) {
    return fail(EffectDescriptorErrorKind::InvalidResolvedArgumentDigest);
  }
  if (object_count > blast_radius) {
    return fail(EffectDescriptorErrorKind::ObjectCountExceedsBlastRadius);
  }
  return {};
}

EffectResult<std::string> EffectDescriptorV0::digest() const {
  if (auto valid = validate(); !valid) return std::unexpected(std::move(valid.error()));
  // The writer itself cannot fail; building the text can run out of memory.
  try {
    return foundation::sha256_hex(compact_effect_json(*this));
  } catch (const std::bad_alloc&) {
    return fail(EffectDescriptorErrorKind::Serialization, "out of memory");
  }
}

EffectResult<std::string> EffectDescriptorV0::semantic_binding_digest(
    std::string_view expectation_digest) const {
  if (!is_lower_hex_digest(expectation_digest)) {
    return fail(EffectDescriptorErrorKind::InvalidSemanticExpectationDigest);
  }
  const EffectResult<std::string> effect_digest = digest();
  if (!effect_digest) return std::unexpected(effect_digest.error());
  std::string bound;
  bound.reserve(kSemanticDomain.size() + 2 + effect_digest->size() + expectation_digest.size());
  bound.append(kSemanticDomain);
  bound.push_back('\0');
  bound.append(*effect_digest);
  bound.push_back('\0');
  bound.append(expectation_digest);
  return foundation::sha256_hex(bound);
}

std::string compact_effect_json(const EffectDescriptorV0& descriptor) {
  return foundation::write_compact_json(foundation::write_json_value(descriptor));
}

foundation::Result<EffectDescriptorV0> read_effect_descriptor(std::string_view text) {
  const foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return read_effect_descriptor_value(*json);
}

foundation::Result<EffectDescriptorV0> read_effect_descriptor_value(const foundation::Json& json) {
  return foundation::read_json_value<EffectDescriptorV0>(json);
}

std::string sha256_bytes(std::string_view bytes) { return foundation::sha256_hex(bytes); }

}  // namespace vask::execution::effects
