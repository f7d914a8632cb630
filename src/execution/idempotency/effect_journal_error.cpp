#include "execution/idempotency/effect_journal_error.hpp"

#include <fmt/format.h>

namespace vask::execution::idempotency {

std::string EffectJournalError::message() const {
  switch (kind) {
    case EffectJournalErrorKind::io:
      return "effect journal I/O failed: " + detail;
    case EffectJournalErrorKind::decode:
      return "effect journal could not be decoded: " + detail;
    case EffectJournalErrorKind::unsupported_schema:
      return fmt::format("effect journal schema {} is unsupported", schema_version);
    case EffectJournalErrorKind::missing_parent:
      return "effect journal has no parent directory";
    case EffectJournalErrorKind::poisoned:
      return "effect journal lock was poisoned";
    case EffectJournalErrorKind::missing_reservation:
      return "effect journal has no reservation for " + detail;
    case EffectJournalErrorKind::invalid_verified_migration_receipt:
      return "effect journal verified migration receipt is invalid";
    case EffectJournalErrorKind::in_use:
      return "effect journal is in use by another writer: " + detail;
  }
  return {};
}

}  // namespace vask::execution::idempotency
