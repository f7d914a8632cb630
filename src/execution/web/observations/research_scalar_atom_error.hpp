// The one error of scalar atom derivation and verification, with its fixed display texts. The
// variants carry no data: callers report the text.
#pragma once

#include <cstdint>
#include <string_view>

namespace vask::execution::web::observations {

enum class ResearchScalarAtomError : std::uint8_t {
  InvalidCanonicalEvidence,
  InvalidEvidenceIdentity,
  ParserByteBoundExceeded,
  AtomCountBoundExceeded,
  InvalidLocator,
  StructuredFieldRequiresRecord,
  AtomMismatch,
  InvalidAtomIdentity,
  CanonicalSerializationFailed,
};

// The display text, e.g. "a scalar atom does not match canonical evidence".
std::string_view message_of(ResearchScalarAtomError error);

}  // namespace vask::execution::web::observations
