// The checks every store writer applies to its input before touching the database, and the
// mapping of database failures at the border: trimmed and bounded text, identifiers, entity ids
// against their kind's prefix, operation ids, and the ids that creations derive from them.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"

namespace vask::data::store {

inline constexpr std::string_view kDataInvalidOperationId = "data_invalid_operation_id";
inline constexpr std::string_view kOperationIdDiagnostic =
    "operation id must be a bounded opaque identifier";
inline constexpr std::size_t kOperationIdMaxBytes = 160;
inline constexpr std::size_t kEntityIdMaxChars = 200;

using NormalizedText = std::expected<std::string, NativeDataError>;

// Trims Unicode White_Space from both ends. The result may be empty. Fails with
// "data_invalid_field" for `entity_kind` and `field` ("value must contain no more than <max>
// characters") when it holds more than `max_chars` Unicode scalar values or a NUL.
NormalizedText normalize_text(std::string_view text, std::size_t max_chars,
                              std::string_view entity_kind, std::string_view field);

// As normalize_text, but an empty result is refused too; the message for every refusal is
// "value must contain 1 to <max> characters".
NormalizedText normalize_required(std::string_view text, std::size_t max_chars,
                                  std::string_view entity_kind, std::string_view field);

// normalize_required, then every byte must be an ASCII letter or digit or one of "-./:_";
// otherwise "identifier contains unsupported characters".
NormalizedText normalize_identifier(std::string_view text, std::size_t max_chars,
                                    std::string_view entity_kind, std::string_view field);

// normalize_identifier with at most 200 characters, then the id must begin with `prefix`
// (case-sensitive); otherwise "identifier must start with <prefix>". The prefix alone is valid.
NormalizedText validate_entity_id(std::string_view text, std::string_view prefix,
                                  std::string_view entity_kind, std::string_view field);

// The trimmed operation id: 1 to 160 bytes of ASCII letters, digits and "-.:_". Otherwise
// "data_invalid_operation_id" for entity kind "mutation", field "operationId".
NormalizedText validate_operation_id(std::string_view text);

// The id of an entity created under `operation_id`: a prefix chosen by the kind ("project" ->
// "project", "chat_session" -> "chat", "chat_message" -> "message", any other kind itself), "_",
// and the first 32 hex digits of SHA-256("zelk2:<entity_kind>:<operation_id>"). Deterministic.
// Requires: `operation_id` has passed validate_operation_id.
std::string generated_entity_id(std::string_view entity_kind, std::string_view operation_id);

// Maps a failed database call for `entity_kind`: a constraint violation (primary result code
// SQLITE_CONSTRAINT) becomes "data_conflict" with the diagnostic "<entity_kind> violates a unique
// or reference constraint" and no entity kind or field; anything else "data_storage_failed" with
// the database's own text.
NativeDataError map_constraint(std::string_view entity_kind, int sqlite_result_code,
                               std::string_view database_text);

}  // namespace vask::data::store
