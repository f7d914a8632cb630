// The facts of one completed turn of one chat session, under an identifier derived from their
// content. The conversation store keeps a set's compact JSON with its digest and re-validates the
// set whenever it reads it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

// The most facts a set holds.
inline constexpr std::size_t kMaxTrustedFacts = 64;
// The most bytes of a set's compact JSON.
inline constexpr std::size_t kMaxTrustedFactSetBytes = 65536;

struct TrustedFactSet {
  std::uint16_t schema_version = 1;
  std::string fact_set_id;  // "factset_" + 64 hex digits, derived from the set's content
  std::string session_id;
  std::string origin_turn_id;
  std::uint64_t created_at_ms = 0;
  std::vector<TrustedFact> facts;  // 1 to 64, strictly ascending fact ids, all of origin_turn_id

  // Sorts the facts by fact id (stable), keeps the first of equal ids, derives the set id and
  // returns the set if it passes validate(), else validate()'s error.
  static FactResult<TrustedFactSet> make(std::string session_id, std::string origin_turn_id,
                                         std::uint64_t created_at_ms,
                                         std::vector<TrustedFact> facts);

  // Success, or the first rule the set breaks, in this order: schema version 1, a non-zero
  // creation time and 1 to 64 facts (BoundsExceeded); identities (InvalidIdentity); each fact's
  // own rules, its origin turn and ascending ids (NotCanonical); the set id (InvalidDigest); at
  // most 65,536 bytes of compact JSON (BoundsExceeded).
  FactStatus validate() const;

  // The SHA-256 hex of the set's compact JSON, after validate() passes; validate()'s error
  // otherwise.
  FactResult<std::string> digest() const;

  friend bool operator==(const TrustedFactSet&, const TrustedFactSet&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedFactSet;
    return closed_record("TrustedFactSet", required(&T::schema_version, "schemaVersion"),
                         required(&T::fact_set_id, "factSetId"),
                         required(&T::session_id, "sessionId"),
                         required(&T::origin_turn_id, "originTurnId"),
                         required(&T::created_at_ms, "createdAtMs"), required(&T::facts, "facts"));
  }
};

// "factset_" followed by the SHA-256 hex of the compact JSON array [1, session, origin turn,
// created_at_ms, facts]; Serialization when the text cannot be written.
FactResult<std::string> derive_fact_set_id(std::string_view session_id,
                                           std::string_view origin_turn_id,
                                           std::uint64_t created_at_ms,
                                           std::span<const TrustedFact> facts);

}  // namespace vask::routing::facts
