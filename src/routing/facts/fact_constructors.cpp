// The verifying constructors of TrustedFact and the re-check of prompt facts.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/field_checks.hpp"
#include "routing/facts/grounding.hpp"
#include "routing/facts/trusted_fact.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using V = TrustedFactValue;

constexpr std::size_t kMaxQuotedSourceBytes = 24576;
constexpr std::uint64_t kSpanLimit = std::uint64_t{1} << 32;
constexpr std::string_view kPromptLocator = "user_prompt";
constexpr std::string_view kPromptDigestField = "user_prompt_digest";

void sort_unique(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

std::string prompt_span_locator(std::uint64_t start, std::uint64_t end) {
  return fmt::format("user_prompt:{}:{}", start, end);
}

TrustedFactProvenance provenance_of(std::string_view turn_id, TrustedFactSourceKind kind,
                                    std::string source_digest, std::string source_locator,
                                    std::vector<std::string> evidence_digests) {
  TrustedFactProvenance provenance;
  provenance.origin_turn_id = std::string(turn_id);
  provenance.source_kind = kind;
  provenance.source_digest = std::move(source_digest);
  provenance.source_locator = std::move(source_locator);
  provenance.verification_status = verification_status_of(kind);
  provenance.evidence_digests = std::move(evidence_digests);
  return provenance;
}

FactResult<TrustedFactValue> value_from_proposal(const TrustedUserFactProposal& proposal) {
  const std::string& text = proposal.value_text;
  const std::string_view type = proposal.value_type;
  if (type == "string") return TrustedFactValue{V::String{text}};
  if (type == "decimal") return TrustedFactValue{V::Decimal{text}};
  if (type == "date") return TrustedFactValue{V::Date{text}};
  if (type == "identifier") return TrustedFactValue{V::Identifier{text}};
  if (type == "currency" && proposal.currency_code) {
    return TrustedFactValue{V::Currency{text, *proposal.currency_code}};
  }
  if (type == "clause_finding" && proposal.reference_text) {
    return TrustedFactValue{V::ClauseFinding{*proposal.reference_text, text}};
  }
  if (type == "ranked_candidate" && proposal.rank) {
    return TrustedFactValue{V::RankedCandidate{*proposal.rank, text}};
  }
  if (type == "source_reference" && proposal.reference_text) {
    return TrustedFactValue{V::SourceReference{text, *proposal.reference_text}};
  }
  return fact_error(InvalidValue);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_character_boundary(std::string_view text, std::size_t offset) {
  return offset == 0 || offset == text.size() || !is_continuation_byte(text[offset]);
}

}  // namespace

FactResult<TrustedFact> TrustedFact::verified_user_prompt(std::string_view turn_id,
                                                          std::string_view prompt) {
  if (prompt.size() >= kSpanLimit) return fact_error(BoundsExceeded);
  TrustedFactProvenance provenance =
      provenance_of(turn_id, TrustedFactSourceKind::user_prompt, foundation::sha256_hex(prompt),
                    std::string(kPromptLocator), {});
  provenance.prompt_span = TrustedPromptSpan{0, static_cast<std::uint32_t>(prompt.size())};
  return make(fmt::format("turn:{}", turn_id), "user_prompt",
              TrustedFactValue{V::String{std::string(prompt)}}, std::move(provenance));
}

FactResult<TrustedFact> TrustedFact::validated_model_output(
    std::string_view turn_id, std::string_view answer_text,
    std::vector<std::string> evidence_digests) {
  if (evidence_digests.empty()) return fact_error(InvalidProvenance);
  return make(fmt::format("turn:{}", turn_id), "evidence_bound_model_output",
              TrustedFactValue{V::String{std::string(answer_text)}},
              provenance_of(turn_id, TrustedFactSourceKind::model_output,
                            foundation::sha256_hex(answer_text), "assistant_output",
                            std::move(evidence_digests)));
}

FactResult<TrustedFact> TrustedFact::verified_native_result(std::string_view turn_id,
                                                            std::string_view receipt_id,
                                                            std::string_view capability_id,
                                                            const foundation::Json& native_result) {
  FactResult<std::string> text = canonical_json_text(native_result);
  if (!text) return std::unexpected(text.error());
  std::string digest = foundation::sha256_hex(*text);
  const TrustedFactSourceKind kind = capability_id.starts_with("document.")
                                         ? TrustedFactSourceKind::document_evidence
                                         : TrustedFactSourceKind::native_receipt;
  return make(
      fmt::format("capability:{}", capability_id), "native_result",
      TrustedFactValue{V::String{std::move(*text)}},
      provenance_of(turn_id, kind, digest, fmt::format("native_receipt:{}", receipt_id), {digest}));
}

FactResult<TrustedFact> TrustedFact::verified_public_source(std::string_view turn_id,
                                                            std::string_view text_digest,
                                                            std::string_view title,
                                                            std::string_view canonical_url) {
  return make(
      fmt::format("source:{}", text_digest), "public_evidence",
      TrustedFactValue{V::SourceReference{std::string(title), std::string(canonical_url)}},
      provenance_of(turn_id, TrustedFactSourceKind::public_evidence, std::string(text_digest),
                    std::string(canonical_url), {std::string(text_digest)}));
}

FactResult<TrustedFact> TrustedFact::verified_user_proposal(
    std::string_view turn_id, std::string_view prompt, const TrustedUserFactProposal& proposal) {
  const std::string& source = proposal.source_text;
  if (FactStatus quoted = validate_text(source, kMaxQuotedSourceBytes); !quoted) {
    return std::unexpected(quoted.error());
  }
  const std::size_t start = prompt.find(source);
  if (start == std::string_view::npos ||
      prompt.find(source, start + source.size()) != std::string_view::npos) {
    return fact_error(InvalidProvenance);
  }
  const std::size_t end = start + source.size();

  FactResult<TrustedFactValue> value = value_from_proposal(proposal);
  if (!value) return std::unexpected(value.error());
  if (FactStatus grounded =
          validate_value_against_source(proposal.subject_id, proposal.field_id, *value, source);
      !grounded) {
    return std::unexpected(grounded.error());
  }
  if (end >= kSpanLimit) return fact_error(BoundsExceeded);

  TrustedFactProvenance provenance =
      provenance_of(turn_id, TrustedFactSourceKind::user_prompt, foundation::sha256_hex(source),
                    prompt_span_locator(start, end), {});
  provenance.prompt_span =
      TrustedPromptSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
  return make(proposal.subject_id, proposal.field_id, std::move(*value), std::move(provenance));
}

FactResult<TrustedFact> TrustedFact::verified_ranked_candidate(
    std::string_view turn_id, std::string_view receipt_id, std::string_view candidate_id,
    std::string_view label, std::uint16_t rank, std::vector<std::string> evidence_digests) {
  sort_unique(evidence_digests);
  if (evidence_digests.empty()) return fact_error(InvalidProvenance);
  std::string joined = evidence_digests.front();
  for (std::size_t i = 1; i < evidence_digests.size(); ++i) {
    joined.push_back('\0');
    joined += evidence_digests[i];
  }
  return make(
      fmt::format("candidate:{}", candidate_id), "verified_rank",
      TrustedFactValue{V::RankedCandidate{rank, std::string(label)}},
      provenance_of(turn_id, TrustedFactSourceKind::public_evidence, foundation::sha256_hex(joined),
                    fmt::format("native_receipt:{}", receipt_id), std::move(evidence_digests)));
}

FactResult<TrustedFact> TrustedFact::validated_presented_selection(
    std::string_view turn_id, TrustedPresentedSelection selection,
    std::vector<std::string> evidence_digests) {
  if (FactStatus valid = selection.validate(); !valid) return std::unexpected(valid.error());
  if (selection.options.empty() != evidence_digests.empty()) {
    return fact_error(InvalidProvenance);
  }
  FactResult<std::string> digest = selection.canonical_digest();
  if (!digest) return std::unexpected(digest.error());
  const std::string_view locator = presented_selection_locator(selection.schema_version);
  std::string subject = fmt::format("research:{}:{}", selection.plan_id, selection.selection_id);
  return make(std::move(subject), "presented_selection",
              TrustedFactValue{V::PresentedSelection{std::move(selection)}},
              provenance_of(turn_id, TrustedFactSourceKind::model_output, std::move(*digest),
                            std::string(locator), std::move(evidence_digests)));
}

FactResult<TrustedFact> TrustedFact::verified_research_observation(
    std::string_view turn_id, TrustedResearchObservation observation) {
  sort_unique(observation.proposition_ids);
  std::string subject = fmt::format("research:{}:{}:{}", observation.plan_id, observation.query_id,
                                    observation.evidence_id);
  std::string digest = observation.text_digest;
  std::string locator = observation.citation_url;
  return make(std::move(subject), "verified_observation",
              TrustedFactValue{V::ResearchObservation{std::move(observation)}},
              provenance_of(turn_id, TrustedFactSourceKind::public_evidence, digest,
                            std::move(locator), {digest}));
}

FactResult<TrustedFact> TrustedFact::verified_research_proposition(
    std::string_view turn_id, std::string_view receipt_id, const foundation::Json& research_result,
    TrustedResearchProposition proposition) {
  sort_unique(proposition.trusted_fact_refs);
  const FactResult<std::string> text = canonical_json_text(research_result);
  if (!text) return std::unexpected(text.error());
  std::string digest = foundation::sha256_hex(*text);
  std::string subject =
      fmt::format("research:{}:{}", proposition.plan_id, proposition.proposition_id);
  return make(std::move(subject), "accepted_proposition",
              TrustedFactValue{V::ResearchProposition{std::move(proposition)}},
              provenance_of(turn_id, TrustedFactSourceKind::native_receipt, digest,
                            fmt::format("native_receipt:{}", receipt_id), {digest}));
}

FactResult<TrustedFact> TrustedFact::verified_public_result_evidence(
    std::string_view turn_id, TrustedPublicResultEvidence evidence) {
  if (FactStatus valid = validate_public_result_evidence(evidence); !valid) {
    return std::unexpected(valid.error());
  }
  std::string subject = fmt::format("public_result:{}", evidence.canonical_result_id);
  std::string digest = evidence.content_digest;
  std::string locator = evidence.canonical_url;
  return make(std::move(subject), "verified_public_result_evidence",
              TrustedFactValue{V::PublicResultEvidence{std::move(evidence)}},
              provenance_of(turn_id, TrustedFactSourceKind::public_evidence, digest,
                            std::move(locator), {digest}));
}

FactStatus TrustedFact::verify_user_prompt_source(std::string_view prompt) const {
  if (provenance.source_kind != TrustedFactSourceKind::user_prompt || !provenance.prompt_span) {
    return fact_error(InvalidProvenance);
  }
  const std::size_t start = provenance.prompt_span->start_byte;
  const std::size_t end = provenance.prompt_span->end_byte;
  if (start >= end || end > prompt.size() || !is_character_boundary(prompt, start) ||
      !is_character_boundary(prompt, end)) {
    return fact_error(InvalidProvenance);
  }
  if (provenance.source_locator != prompt_span_locator(start, end) &&
      provenance.source_locator != kPromptLocator) {
    return fact_error(InvalidProvenance);
  }
  const std::string_view quoted = prompt.substr(start, end - start);
  if (foundation::sha256_hex(quoted) != provenance.source_digest) return fact_error(InvalidDigest);

  if (field_id == kPromptDigestField) {
    const auto* identifier = std::get_if<V::Identifier>(&value.alternative);
    if (identifier != nullptr && identifier->value == provenance.source_digest) return {};
  }
  return validate_value_against_source(subject_id, field_id, value, quoted);
}

}  // namespace vask::routing::facts
