// Scalar atoms of one piece of public source evidence: deriving the complete ordered list from its
// text, the content-derived atom identifier, and verification of one atom or of a whole list
// against the evidence. Derivation and verification share the scanner, and a list verifies only
// when it equals what derivation yields, so an atom that was edited, moved, invented, reordered,
// duplicated or dropped is refused. Pure functions: no state, no clock; any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/observations/research_scalar_atom.hpp"
#include "execution/web/observations/research_scalar_atom_error.hpp"
#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::observations {

// Bounds of one evidence: the bytes of text scanned, the atoms it may yield, the bytes of an
// evidence identifier.
inline constexpr std::size_t kMaxScalarParserBytes = 262144;
inline constexpr std::size_t kMaxScalarAtomsPerEvidence = 16;
inline constexpr std::size_t kMaxEvidenceIdentifierBytes = 320;

// The evidence's URL, origin and destination binding.
ResearchCanonicalSourceIdentity canonical_source_identity_of(
    const retrieval::PublicSourceEvidence& evidence);

// Every free-standing scalar of the evidence text, in text order, as atoms of `evidence_id`.
// Errors: InvalidEvidenceIdentity (the identifier is not 1..320 bytes of ASCII letters, digits and
// "-./:_"), InvalidCanonicalEvidence, ParserByteBoundExceeded (text over 256 KiB),
// AtomCountBoundExceeded (a 17th scalar), or an atom's own identity error.
std::expected<std::vector<ResearchScalarAtom>, ResearchScalarAtomError>
derive_research_scalar_atoms(std::string_view evidence_id,
                             const retrieval::PublicSourceEvidence& evidence);

// "scalar_atom_" and the SHA-256 hex of the atom's identity preimage: every member except
// atomId, retrievedAtUnixMs and sourceTimestamp, so a refetched page keeps its identifiers.
// Errors: InvalidAtomIdentity or InvalidLocator when the atom's shape is wrong.
std::expected<std::string, ResearchScalarAtomError> derive_research_scalar_atom_id(
    const ResearchScalarAtom& atom);

// Whether `atom` is one the evidence yields at its span, with its own identifier.
// Errors: the first failed check (AtomMismatch, InvalidLocator, StructuredFieldRequiresRecord,
// InvalidAtomIdentity, or an evidence error).
std::expected<void, ResearchScalarAtomError> verify_research_scalar_atom(
    std::string_view evidence_id, const retrieval::PublicSourceEvidence& evidence,
    const ResearchScalarAtom& atom);

// Whether `atoms` is exactly the derived list. Errors: AtomCountBoundExceeded (over 16),
// InvalidAtomIdentity (a repeated atomId), an atom's own error, or AtomMismatch when the list
// differs from the derived one.
std::expected<void, ResearchScalarAtomError> verify_research_scalar_atoms(
    std::string_view evidence_id, const retrieval::PublicSourceEvidence& evidence,
    const std::vector<ResearchScalarAtom>& atoms);

}  // namespace vask::execution::web::observations
