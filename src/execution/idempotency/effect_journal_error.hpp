// The one error of the durable effect journal: a kind per failure, each rendering a fixed English
// text; the kinds that carry a detail (an operating-system or reader text, a key, a version) put
// it after their fixed prefix.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace vask::execution::idempotency {

enum class EffectJournalErrorKind : std::uint8_t {
  io,                                  // carries the operating-system error text
  decode,                              // carries the JSON or record reader's text
  unsupported_schema,                  // carries the version read
  missing_parent,                      // the journal path has no parent folder
  poisoned,                            // the journal lock broke in an earlier operation
  missing_reservation,                 // carries the idempotency key
  invalid_verified_migration_receipt,  // the new receipt of a re-binding was refused
  in_use,                              // another writer holds the journal; carries its path
};

struct EffectJournalError {
  EffectJournalErrorKind kind = EffectJournalErrorKind::io;
  std::string detail;  // io, decode: the text; missing_reservation: the key; in_use: the path
  std::uint16_t schema_version = 0;  // unsupported_schema only

  // The display text, e.g. "effect journal has no reservation for key-1" or
  // "effect journal schema 3 is unsupported".
  std::string message() const;

  friend bool operator==(const EffectJournalError&, const EffectJournalError&) = default;
};

template <class T>
using JournalResult = std::expected<T, EffectJournalError>;
using JournalStatus = std::expected<void, EffectJournalError>;

// The failure of `kind` carrying `detail` (ignored by kinds that carry nothing).
inline std::unexpected<EffectJournalError> journal_failure(EffectJournalErrorKind kind,
                                                           std::string detail = {}) {
  return std::unexpected(EffectJournalError{kind, std::move(detail), 0});
}

}  // namespace vask::execution::idempotency
