// Public source evidence written by a test: any text (spaces kept as given), with its URL, origin,
// binding, digest and byte count filled in so that it passes validate_integrity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/digest.hpp"
#include "url/url.hpp"

namespace vask::test_support {

inline constexpr std::uint64_t kEvidenceRetrievedAt = 1709253000000;  // 2024-03-01T00:30:00Z

inline execution::web::retrieval::PublicSourceEvidence public_evidence(
    std::string text, std::string canonical_url = "https://example.com/reviews",
    std::optional<std::string> source_timestamp = "2024-03-01",
    std::uint64_t retrieved_at_unix_ms = kEvidenceRetrievedAt) {
  execution::web::retrieval::PublicSourceEvidence evidence;
  evidence.title = "Title of " + canonical_url;
  evidence.canonical_origin = url::origin(*url::parse(canonical_url));
  evidence.destination_binding = foundation::sha256_hex(canonical_url);
  evidence.canonical_url = std::move(canonical_url);
  evidence.text_digest = foundation::sha256_hex(text);
  evidence.retrieved_bytes = text.size();
  evidence.text = std::move(text);
  evidence.retrieved_at_unix_ms = retrieved_at_unix_ms;
  evidence.source_timestamp = std::move(source_timestamp);
  return evidence;
}

}  // namespace vask::test_support
