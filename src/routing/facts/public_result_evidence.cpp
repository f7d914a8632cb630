#include "routing/facts/public_result_evidence.hpp"

#include "routing/facts/field_checks.hpp"

namespace vask::routing::facts {

bool is_selectable_search_provider(std::string_view provider) {
  return provider == "brave_search" || provider == "duckduckgo_lite";
}

FactStatus validate_public_result_evidence(const TrustedPublicResultEvidence& evidence) {
  using enum TrustedFactErrorKind;
  if (evidence.schema_version != 1 || evidence.retrieved_at_unix_ms == 0) {
    return fact_error(InvalidValue);
  }
  if (!is_selectable_search_provider(evidence.provider)) return fact_error(InvalidValue);
  for (const std::string* identity :
       {&evidence.canonical_result_id, &evidence.evidence_id, &evidence.native_effect_id}) {
    if (FactStatus checked = validate_identity(*identity); !checked) return checked;
  }
  for (const std::string* digest : {&evidence.content_digest, &evidence.exact_query_digest,
                                    &evidence.selected_result_set_digest}) {
    if (FactStatus checked = validate_digest(*digest); !checked) return checked;
  }
  return validate_https_url(evidence.canonical_url);
}

}  // namespace vask::routing::facts
