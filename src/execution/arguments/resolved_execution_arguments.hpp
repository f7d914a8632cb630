// The resolved arguments of one native capability call: capability id, operation and the JSON
// object the executor acts on, with their canonical JSON form (members sorted at every depth)
// and its SHA-256 digest, which effect descriptors and postcondition expectations bind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::arguments {

inline constexpr std::uint16_t kResolvedArgumentsSchemaVersion = 1;
inline constexpr std::size_t kMaxResolvedArgumentTextBytes = 160;
inline constexpr std::size_t kMaxResolvedArgumentsCanonicalBytes = 20 * 1024 * 1024;

enum class ResolvedArgumentsErrorKind : std::uint8_t {
  UnsupportedSchema,
  InvalidField,
  ValueMustBeObject,
  TooLarge,
  Serialize,
};

struct ResolvedArgumentsError {
  ResolvedArgumentsErrorKind kind = ResolvedArgumentsErrorKind::UnsupportedSchema;
  std::string detail;  // InvalidField: "capability id" or "operation"; Serialize: writer's text

  // The fixed text of the case, e.g. "resolved argument schema is unsupported";
  // InvalidField: "resolved arguments have an invalid " + label; Serialize:
  // "resolved arguments could not be serialized: " + the writer's text.
  std::string message() const;

  friend bool operator==(const ResolvedArgumentsError&, const ResolvedArgumentsError&) = default;
};

template <class T>
using ArgumentsResult = std::expected<T, ResolvedArgumentsError>;

struct ResolvedExecutionArguments {
  std::uint16_t schema_version = kResolvedArgumentsSchemaVersion;
  std::string capability_id;
  std::string operation;
  foundation::Json value;

  // A validated record with schema version 1. Errors: the first failure of validate().
  static ArgumentsResult<ResolvedExecutionArguments> create(std::string_view capability_id,
                                                            std::string_view operation,
                                                            foundation::Json value);

  // In order: schema version 1 (UnsupportedSchema); capability id, then operation, each at most
  // 160 bytes, not blank, without control characters (InvalidField with its label); value a
  // JSON object (ValueMustBeObject); canonical JSON at most 20 MiB (TooLarge).
  ArgumentsResult<void> validate() const;

  // validate(), then the lower-case hex SHA-256 of the canonical JSON bytes.
  ArgumentsResult<std::string> digest() const;

  // False when `expected` is not 64 lower-case hex characters (before the record is looked at);
  // otherwise whether digest() equals it, or digest()'s error.
  ArgumentsResult<bool> digest_matches(std::string_view expected) const;

  // JSON form: exactly the four keys below; unknown keys are refused. Reading does not validate.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedExecutionArguments;
    return closed_record("ResolvedExecutionArguments",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::capability_id, "capabilityId"),
                         required(&T::operation, "operation"), required(&T::value, "value"));
  }

  friend bool operator==(const ResolvedExecutionArguments&,
                         const ResolvedExecutionArguments&) = default;
};

// The record's canonical JSON text: its four members and the value, objects sorted by key bytes
// at every depth, written compactly. Does not validate. Errors: Serialize.
ArgumentsResult<std::string> canonical_json_bytes(const ResolvedExecutionArguments& arguments);

// `value` with the members of every object sorted by the bytes of their keys, at every depth;
// arrays keep their order, scalars are unchanged.
foundation::Json canonicalize(foundation::Json value);

}  // namespace vask::execution::arguments
