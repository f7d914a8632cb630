// The verified evidence of one search result behind one option of a compact presented selection:
// which result, its evidence and canonical URL, the digest of its verified source text, which
// provider returned it and when, which retrieve effect produced it, and the digests of the exact
// query and of the selected result set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

struct TrustedPublicResultEvidence {
  std::uint16_t schema_version = 1;
  std::string canonical_result_id;
  std::string evidence_id;
  std::string canonical_url;
  std::string content_digest;  // SHA-256 hex of the verified source text
  std::string provider;        // "brave_search" or "duckduckgo_lite"
  std::uint64_t retrieved_at_unix_ms = 0;
  std::string native_effect_id;  // effect digest of the public-retrieve receipt
  std::string exact_query_digest;
  std::string selected_result_set_digest;

  friend bool operator==(const TrustedPublicResultEvidence&,
                         const TrustedPublicResultEvidence&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedPublicResultEvidence;
    return closed_record(
        "TrustedPublicResultEvidence", required(&T::schema_version, "schemaVersion"),
        required(&T::canonical_result_id, "canonicalResultId"),
        required(&T::evidence_id, "evidenceId"), required(&T::canonical_url, "canonicalUrl"),
        required(&T::content_digest, "contentDigest"), required(&T::provider, "provider"),
        required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"),
        required(&T::native_effect_id, "nativeEffectId"),
        required(&T::exact_query_digest, "exactQueryDigest"),
        required(&T::selected_result_set_digest, "selectedResultSetDigest"));
  }
};

// In this order: schema version 1 and a non-zero retrieval time, else InvalidValue; a known
// provider, else InvalidValue; the result, evidence and effect identifiers are identities
// (InvalidIdentity); the content, query and result-set digests are digests (InvalidDigest); the
// canonical URL passes the HTTPS URL check (BoundsExceeded or InvalidValue).
FactStatus validate_public_result_evidence(const TrustedPublicResultEvidence& evidence);

// Whether `provider` is one of the web search providers whose result sets can be selected.
bool is_selectable_search_provider(std::string_view provider);

}  // namespace vask::routing::facts
