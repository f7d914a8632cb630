#include "routing/facts/trusted_fact.hpp"

#include <algorithm>
#include <utility>

#include "foundation/digest.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/field_checks.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

constexpr std::size_t kMaxSourceLocatorBytes = 2048;

bool is_empty_selection(const TrustedFactValue& value) {
  const auto* selection = std::get_if<TrustedFactValue::PresentedSelection>(&value.alternative);
  return selection != nullptr && selection->selection.options.empty();
}

FactStatus validate_source_rules(const TrustedFact& fact) {
  const TrustedFactProvenance& provenance = fact.provenance;
  if (provenance.source_kind == TrustedFactSourceKind::user_prompt) {
    if (!provenance.prompt_span ||
        provenance.prompt_span->start_byte >= provenance.prompt_span->end_byte ||
        provenance.verification_status != TrustedFactVerificationStatus::verified_user_span) {
      return fact_error(InvalidProvenance);
    }
    return {};
  }
  if (provenance.prompt_span ||
      provenance.verification_status != verification_status_of(provenance.source_kind) ||
      (provenance.evidence_digests.empty() && !is_empty_selection(fact.value))) {
    return fact_error(InvalidProvenance);
  }
  return {};
}

FactStatus validate_value_bindings(const TrustedFact& fact) {
  const TrustedFactProvenance& provenance = fact.provenance;
  if (const auto* evidence =
          std::get_if<TrustedFactValue::PublicResultEvidence>(&fact.value.alternative)) {
    if (provenance.source_kind != TrustedFactSourceKind::public_evidence ||
        evidence->evidence.content_digest.size() != 64 ||
        evidence->evidence.content_digest != provenance.source_digest ||
        evidence->evidence.canonical_url != provenance.source_locator) {
      return fact_error(InvalidProvenance);
    }
  }
  if (const auto* presented =
          std::get_if<TrustedFactValue::PresentedSelection>(&fact.value.alternative)) {
    if (provenance.source_kind != TrustedFactSourceKind::model_output ||
        provenance.source_locator !=
            presented_selection_locator(presented->selection.schema_version)) {
      return fact_error(InvalidProvenance);
    }
    const FactResult<std::string> digest = presented->selection.canonical_digest();
    if (!digest) return std::unexpected(digest.error());
    if (*digest != provenance.source_digest) return fact_error(InvalidProvenance);
  }
  return {};
}

}  // namespace

TrustedFactVerificationStatus verification_status_of(TrustedFactSourceKind kind) {
  switch (kind) {
    case TrustedFactSourceKind::user_prompt:
      return TrustedFactVerificationStatus::verified_user_span;
    case TrustedFactSourceKind::native_receipt:
      return TrustedFactVerificationStatus::verified_native_receipt;
    case TrustedFactSourceKind::public_evidence:
      return TrustedFactVerificationStatus::verified_public_evidence;
    case TrustedFactSourceKind::document_evidence:
      return TrustedFactVerificationStatus::verified_document_evidence;
    case TrustedFactSourceKind::model_output:
      return TrustedFactVerificationStatus::validated_model_output;
  }
  return TrustedFactVerificationStatus::verified_user_span;
}

std::string_view presented_selection_locator(std::uint16_t schema_version) {
  return schema_version == 2 ? "content_model_receipt:qualifiedSelection"
                             : "content_model_receipt:researchQualifiedSelection";
}

FactResult<std::string> derive_fact_id(std::string_view subject_id, std::string_view field_id,
                                       const TrustedFactValue& value,
                                       const TrustedFactProvenance& provenance) {
  foundation::Json input = foundation::Json::array();
  input.push_back(std::string(subject_id));
  input.push_back(std::string(field_id));
  input.push_back(foundation::write_json_value(value));
  input.push_back(foundation::write_json_value(provenance));
  const FactResult<std::string> text = compact_json_text(input);
  if (!text) return std::unexpected(text.error());
  return "fact_" + foundation::sha256_hex(*text);
}

FactResult<TrustedFact> TrustedFact::make(std::string subject_id, std::string field_id,
                                          TrustedFactValue value,
                                          TrustedFactProvenance provenance) {
  std::vector<std::string>& digests = provenance.evidence_digests;
  std::sort(digests.begin(), digests.end());
  digests.erase(std::unique(digests.begin(), digests.end()), digests.end());

  FactResult<std::string> fact_id = derive_fact_id(subject_id, field_id, value, provenance);
  if (!fact_id) return std::unexpected(fact_id.error());
  TrustedFact fact{std::move(*fact_id), std::move(subject_id), std::move(field_id),
                   std::move(value), std::move(provenance)};
  if (FactStatus valid = fact.validate(); !valid) return std::unexpected(valid.error());
  return fact;
}

FactStatus TrustedFact::validate() const {
  for (const std::string* identity : {&subject_id, &field_id, &provenance.origin_turn_id}) {
    if (FactStatus checked = validate_identity(*identity); !checked) return checked;
  }
  if (FactStatus checked = validate_text(provenance.source_locator, kMaxSourceLocatorBytes);
      !checked) {
    return checked;
  }
  if (FactStatus checked = validate_digest(provenance.source_digest); !checked) return checked;
  if (FactStatus checked = validate_value(value); !checked) return checked;
  if (FactStatus checked = validate_canonical_digests(provenance.evidence_digests); !checked) {
    return checked;
  }
  if (FactStatus checked = validate_source_rules(*this); !checked) return checked;
  if (FactStatus checked = validate_value_bindings(*this); !checked) return checked;

  const FactResult<std::string> derived = derive_fact_id(subject_id, field_id, value, provenance);
  if (!derived) return std::unexpected(derived.error());
  if (*derived != fact_id) return fact_error(InvalidDigest);
  return {};
}

}  // namespace vask::routing::facts
