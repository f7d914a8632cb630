// The effect descriptor of one native capability call: what it touches, reaches and changes,
// bound to its turn, proposed action, resolved-argument digest and idempotency key. Its compact
// JSON in declared member order is both its stored form and the text its digest is taken over.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::effects {

inline constexpr std::uint16_t kEffectSchemaVersion = 1;

enum class Reversibility { no_mutation, reversible, irreversible };

constexpr auto enum_texts(Reversibility) {
  using enum Reversibility;
  return std::to_array<foundation::EnumText<Reversibility>>(
      {{no_mutation, "no_mutation"}, {reversible, "reversible"}, {irreversible, "irreversible"}});
}

enum class Externality { local_only, public_read, private_egress, external_mutation };

constexpr auto enum_texts(Externality) {
  using enum Externality;
  return std::to_array<foundation::EnumText<Externality>>(
      {{local_only, "local_only"},
       {public_read, "public_read"},
       {private_egress, "private_egress"},
       {external_mutation, "external_mutation"}});
}

enum class PrivilegeLevel { standard, elevated, system_critical };

constexpr auto enum_texts(PrivilegeLevel) {
  using enum PrivilegeLevel;
  return std::to_array<foundation::EnumText<PrivilegeLevel>>(
      {{standard, "standard"}, {elevated, "elevated"}, {system_critical, "system_critical"}});
}

// One resource the call reads or changes.
struct CanonicalResource {
  std::string resource_type;
  std::string canonical_identifier;
  std::optional<std::string> content_digest;  // written as null when absent

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CanonicalResource;
    return open_record("CanonicalResource", required(&T::resource_type, "resourceType"),
                       required(&T::canonical_identifier, "canonicalIdentifier"),
                       optional(&T::content_digest, "contentDigest"));
  }

  friend bool operator==(const CanonicalResource&, const CanonicalResource&) = default;
};

// One place the call reaches.
struct EffectDestination {
  std::string destination_type;
  std::string canonical_identifier;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = EffectDestination;
    return open_record("EffectDestination", required(&T::destination_type, "destinationType"),
                       required(&T::canonical_identifier, "canonicalIdentifier"));
  }

  friend bool operator==(const EffectDestination&, const EffectDestination&) = default;
};

enum class EffectDescriptorErrorKind : std::uint8_t {
  UnsupportedSchema,
  InvalidField,
  InvalidResolvedArgumentDigest,
  InvalidSemanticExpectationDigest,
  ObjectCountExceedsBlastRadius,
  Serialization,
};

struct EffectDescriptorError {
  EffectDescriptorErrorKind kind = EffectDescriptorErrorKind::UnsupportedSchema;
  // InvalidField: "operation", "capability id", "origin turn id", "proposed action id" or
  // "idempotency key"; Serialization: the writer's message.
  std::string detail;

  // The fixed text of the case, e.g. "effect schema version is unsupported"; InvalidField:
  // "effect has invalid " + label; Serialization: "effect serialization failed: " + message.
  std::string message() const;

  friend bool operator==(const EffectDescriptorError&, const EffectDescriptorError&) = default;
};

template <class T>
using EffectResult = std::expected<T, EffectDescriptorError>;

struct EffectDescriptorV0 {
  std::uint16_t schema_version = kEffectSchemaVersion;
  std::string operation;
  std::string capability_id;
  std::vector<CanonicalResource> canonical_resources;
  std::vector<EffectDestination> destinations;
  std::vector<std::string> recipients;
  std::vector<std::string> data_classes;
  std::uint64_t object_count = 0;
  std::uint64_t blast_radius = 0;
  Reversibility reversibility = Reversibility::no_mutation;
  Externality externality = Externality::local_only;
  PrivilegeLevel privilege_level = PrivilegeLevel::standard;
  bool executable_code = false;
  std::string origin_turn_id;
  std::string proposed_action_id;
  std::string resolved_argument_digest;
  std::string idempotency_key;

  // In order: schema version 1 (UnsupportedSchema); operation, capability id, origin turn id,
  // proposed action id, idempotency key each not blank and free of control characters
  // (InvalidField with the label); resolved argument digest 64 lower-case hex characters
  // (InvalidResolvedArgumentDigest); object count at most the blast radius
  // (ObjectCountExceedsBlastRadius). Lists and their strings are not checked.
  EffectResult<void> validate() const;

  // validate(), then the lower-case hex SHA-256 of compact_effect_json(*this).
  EffectResult<std::string> digest() const;

  // SHA-256 of "vask.effect.semantic.v1", NUL, digest(), NUL, `expectation_digest`.
  // Errors: InvalidSemanticExpectationDigest when `expectation_digest` is not 64 lower-case hex
  // characters (checked first), then digest()'s errors unchanged.
  EffectResult<std::string> semantic_binding_digest(std::string_view expectation_digest) const;

  // Reading: members in any order, unknown ones skipped, all required; also a positional array
  // of the 17 values. Enumerations as their text (or {"text":null}). Reading does not validate.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = EffectDescriptorV0;
    return open_record(
        "EffectDescriptorV0", required(&T::schema_version, "schemaVersion"),
        required(&T::operation, "operation"), required(&T::capability_id, "capabilityId"),
        required(&T::canonical_resources, "canonicalResources"),
        required(&T::destinations, "destinations"), required(&T::recipients, "recipients"),
        required(&T::data_classes, "dataClasses"), required(&T::object_count, "objectCount"),
        required(&T::blast_radius, "blastRadius"), required(&T::reversibility, "reversibility"),
        required(&T::externality, "externality"), required(&T::privilege_level, "privilegeLevel"),
        required(&T::executable_code, "executableCode"),
        required(&T::origin_turn_id, "originTurnId"),
        required(&T::proposed_action_id, "proposedActionId"),
        required(&T::resolved_argument_digest, "resolvedArgumentDigest"),
        required(&T::idempotency_key, "idempotencyKey"));
  }

  friend bool operator==(const EffectDescriptorV0&, const EffectDescriptorV0&) = default;
};

// The descriptor's compact JSON, all 17 members in declared order: its stored form and the bytes
// of its digest. Does not validate; cannot fail.
std::string compact_effect_json(const EffectDescriptorV0& descriptor);

// Reads a descriptor from JSON text (one value, nothing but white space after it).
// Errors: the JSON reader's and the record reader's errors. Does not validate.
foundation::Result<EffectDescriptorV0> read_effect_descriptor(std::string_view text);

// Reads a descriptor from an already parsed JSON value, with the same rules and errors.
foundation::Result<EffectDescriptorV0> read_effect_descriptor_value(const foundation::Json& json);

// SHA-256 of `bytes` as 64 lower-case hex characters.
std::string sha256_bytes(std::string_view bytes);

}  // namespace vask::execution::effects
