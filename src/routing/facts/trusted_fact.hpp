// A trusted fact: one typed value that a chat turn verified against a named source, with its
// provenance and an identifier derived from its whole content, so that a later turn can rely on it
// and anyone holding it can check that it was not altered. Facts are made only by the verifying
// constructors below, each of which ends in TrustedFact::make; all of them are pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/fact_value.hpp"
#include "routing/facts/trusted_fact_error.hpp"
#include "routing/facts/user_fact_proposal.hpp"

namespace vask::routing::facts {

// The kind of source a value was checked against.
enum class TrustedFactSourceKind {
  user_prompt,
  native_receipt,
  public_evidence,
  document_evidence,
  model_output,
};

constexpr auto enum_texts(TrustedFactSourceKind) {
  using enum TrustedFactSourceKind;
  return std::to_array<foundation::EnumText<TrustedFactSourceKind>>(
      {{user_prompt, "user_prompt"},
       {native_receipt, "native_receipt"},
       {public_evidence, "public_evidence"},
       {document_evidence, "document_evidence"},
       {model_output, "model_output"}});
}

// How a value was verified; each status belongs to the source kind in the same position.
enum class TrustedFactVerificationStatus {
  verified_user_span,
  verified_native_receipt,
  verified_public_evidence,
  verified_document_evidence,
  validated_model_output,
};

constexpr auto enum_texts(TrustedFactVerificationStatus) {
  using enum TrustedFactVerificationStatus;
  return std::to_array<foundation::EnumText<TrustedFactVerificationStatus>>(
      {{verified_user_span, "verified_user_span"},
       {verified_native_receipt, "verified_native_receipt"},
       {verified_public_evidence, "verified_public_evidence"},
       {verified_document_evidence, "verified_document_evidence"},
       {validated_model_output, "validated_model_output"}});
}

// The verification status that belongs to `kind`.
TrustedFactVerificationStatus verification_status_of(TrustedFactSourceKind kind);

// The fact's bytes in the user's prompt: [start_byte, end_byte).
struct TrustedPromptSpan {
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;

  friend bool operator==(const TrustedPromptSpan&, const TrustedPromptSpan&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedPromptSpan;
    return closed_record("TrustedPromptSpan", required(&T::start_byte, "startByte"),
                         required(&T::end_byte, "endByte"));
  }
};

struct TrustedFactProvenance {
  std::string origin_turn_id;
  TrustedFactSourceKind source_kind = TrustedFactSourceKind::user_prompt;
  std::string source_digest;                     // SHA-256 hex of the source material
  std::string source_locator;                    // where in the source the value lies
  std::optional<TrustedPromptSpan> prompt_span;  // exactly for "user_prompt" sources
  TrustedFactVerificationStatus verification_status =
      TrustedFactVerificationStatus::verified_user_span;
  std::vector<std::string> evidence_digests;  // strictly ascending

  friend bool operator==(const TrustedFactProvenance&, const TrustedFactProvenance&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedFactProvenance;
    return closed_record("TrustedFactProvenance", required(&T::origin_turn_id, "originTurnId"),
                         required(&T::source_kind, "sourceKind"),
                         required(&T::source_digest, "sourceDigest"),
                         required(&T::source_locator, "sourceLocator"),
                         optional(&T::prompt_span, "promptSpan").omit_when_absent(),
                         required(&T::verification_status, "verificationStatus"),
                         defaulted(&T::evidence_digests, "evidenceDigests"));
  }
};

struct TrustedFact {
  std::string fact_id;  // "fact_" + 64 hex digits, derived from the other four members
  std::string subject_id;
  std::string field_id;
  TrustedFactValue value;
  TrustedFactProvenance provenance;

  // Sorts the provenance's evidence digests and drops repeats, derives the fact id and returns
  // the fact if it passes validate(), else validate()'s error.
  static FactResult<TrustedFact> make(std::string subject_id, std::string field_id,
                                      TrustedFactValue value, TrustedFactProvenance provenance);

  // Success, or the first rule the fact breaks, in this order: identities (InvalidIdentity), the
  // source locator (2,048 bytes), the source digest (InvalidDigest), validate_value, canonical
  // evidence digests, the source kind's rules (span, status, evidence; InvalidProvenance), the
  // bindings of evidence and selection values to the provenance, and the fact id
  // (InvalidDigest). Reads only the fact.
  FactStatus validate() const;

  // The verifying constructors. Each checks its source material, builds the fact's subject,
  // field, value and provenance, and returns make()'s result. Equal arguments give a
  // byte-identical fact.

  // The whole prompt as a "string" value, spanning the prompt. BoundsExceeded for 2^32 bytes or
  // more; through make(), BoundsExceeded over 24,576 bytes and InvalidValue when blank.
  static FactResult<TrustedFact> verified_user_prompt(std::string_view turn_id,
                                                      std::string_view prompt);

  // The final answer bound to the given evidence digests; InvalidProvenance without any.
  static FactResult<TrustedFact> validated_model_output(std::string_view turn_id,
                                                        std::string_view answer_text,
                                                        std::vector<std::string> evidence_digests);

  // The canonical JSON text of a native capability's result, with its SHA-256 as source digest.
  // A capability id beginning "document." gives a document-evidence fact.
  static FactResult<TrustedFact> verified_native_result(std::string_view turn_id,
                                                        std::string_view receipt_id,
                                                        std::string_view capability_id,
                                                        const foundation::Json& native_result);

  // A verified public source as a source reference (title, canonical URL).
  static FactResult<TrustedFact> verified_public_source(std::string_view turn_id,
                                                        std::string_view text_digest,
                                                        std::string_view title,
                                                        std::string_view canonical_url);

  // A fact quoted from the prompt: `proposal.source_text` must occur exactly once in `prompt`
  // (InvalidProvenance otherwise) and ground the value and identifiers.
  static FactResult<TrustedFact> verified_user_proposal(std::string_view turn_id,
                                                        std::string_view prompt,
                                                        const TrustedUserFactProposal& proposal);

  // A ranked research candidate; its source digest is the SHA-256 of the sorted distinct
  // evidence digests joined by NUL bytes. InvalidProvenance without any digest.
  static FactResult<TrustedFact> verified_ranked_candidate(
      std::string_view turn_id, std::string_view receipt_id, std::string_view candidate_id,
      std::string_view label, std::uint16_t rank, std::vector<std::string> evidence_digests);

  // A presented selection with the selection's canonical digest as source digest. Options and
  // evidence digests must be both present or both absent (InvalidProvenance).
  static FactResult<TrustedFact> validated_presented_selection(
      std::string_view turn_id, TrustedPresentedSelection selection,
      std::vector<std::string> evidence_digests);

  // A research observation, its proposition ids sorted and without repeats.
  static FactResult<TrustedFact> verified_research_observation(
      std::string_view turn_id, TrustedResearchObservation observation);

  // An accepted research proposition, its fact references sorted and without repeats; the source
  // digest is the SHA-256 of the research result's canonical JSON text.
  static FactResult<TrustedFact> verified_research_proposition(
      std::string_view turn_id, std::string_view receipt_id,
      const foundation::Json& research_result, TrustedResearchProposition proposition);

  // The evidence of one presented search result, bound to its content digest and canonical URL.
  static FactResult<TrustedFact> verified_public_result_evidence(
      std::string_view turn_id, TrustedPublicResultEvidence evidence);

  // Re-checks a stored "user_prompt" fact against the stored prompt of its turn: the span lies on
  // character boundaries within the prompt (InvalidProvenance), the locator names it, its bytes
  // hash to the source digest (InvalidDigest), and the value is grounded in them. Does not
  // re-check the fact's own rules.
  FactStatus verify_user_prompt_source(std::string_view prompt) const;

  friend bool operator==(const TrustedFact&, const TrustedFact&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedFact;
    return closed_record("TrustedFact", required(&T::fact_id, "factId"),
                         required(&T::subject_id, "subjectId"), required(&T::field_id, "fieldId"),
                         required(&T::value, "value"), required(&T::provenance, "provenance"));
  }
};

// The source locator a presented-selection fact carries: the key under which the content model's
// receipt holds a selection of `schema_version` ("content_model_receipt:qualifiedSelection" for 2,
// "content_model_receipt:researchQualifiedSelection" for any other version).
std::string_view presented_selection_locator(std::uint16_t schema_version);

// "fact_" followed by the SHA-256 hex of the compact JSON array [subject, field, value,
// provenance]; Serialization when the text cannot be written.
FactResult<std::string> derive_fact_id(std::string_view subject_id, std::string_view field_id,
                                       const TrustedFactValue& value,
                                       const TrustedFactProvenance& provenance);

}  // namespace vask::routing::facts
