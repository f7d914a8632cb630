#include "execution/web/observations/research_scalar_atom_error.hpp"

namespace vask::execution::web::observations {

std::string_view message_of(ResearchScalarAtomError error) {
  switch (error) {
    using enum ResearchScalarAtomError;
    case InvalidCanonicalEvidence:
      return "canonical public evidence is invalid";
    case InvalidEvidenceIdentity:
      return "the evidence identity is invalid";
    case ParserByteBoundExceeded:
      return "canonical evidence exceeds the scalar-parser byte bound";
    case AtomCountBoundExceeded:
      return "canonical evidence exceeds the scalar-atom count bound";
    case InvalidLocator:
      return "a scalar locator is invalid";
    case StructuredFieldRequiresRecord:
      return "structured-field verification requires a canonical structured record";
    case AtomMismatch:
      return "a scalar atom does not match canonical evidence";
    case InvalidAtomIdentity:
      return "a scalar atom identity is invalid";
    case CanonicalSerializationFailed:
      return "a scalar atom could not be serialized canonically";
  }
  return "a scalar atom identity is invalid";
}

}  // namespace vask::execution::web::observations
