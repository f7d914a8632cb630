// A search result card as a provider delivers it, and one result as canonical, digested public
// source evidence bound to its destination URL and to the moment it was retrieved. Every consumer
// of evidence re-checks it with PublicSourceEvidence::validate_integrity before trusting it.
// Cards that break a rule give no evidence; nothing here reports an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::execution::web::retrieval {

struct PublicSourceEvidence;

// One result card: title, destination URL, preview text and the provider's date or age text.
struct SearchResultSnippet {
  std::string title;
  std::string url;
  std::string snippet;
  std::optional<std::string> source_timestamp;

  friend bool operator==(const SearchResultSnippet&, const SearchResultSnippet&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SearchResultSnippet;
    return open_record("SearchResultSnippet", required(&T::title, "title"),
                       required(&T::url, "url"), required(&T::snippet, "snippet"),
                       optional(&T::source_timestamp, "sourceTimestamp").omit_when_absent());
  }

  // The card as evidence retrieved at `retrieved_at_unix_ms`; none when the URL is not an https
  // URL with a host and without credentials, the time is 0, the host is an unmoderated social
  // or forum site, or the title or the text does not survive sanitize_preview_text.
  std::optional<PublicSourceEvidence> source_evidence_at(std::uint64_t retrieved_at_unix_ms) const;

  // The evidence of each snippet, in order, each stamped with its own reading of the wall clock;
  // snippets that give none are left out.
  static std::vector<PublicSourceEvidence> collect_source_evidence(
      std::vector<SearchResultSnippet> snippets);
};

struct PublicSourceEvidence {
  std::string title;               // sanitised
  std::string canonical_url;       // the URL's serialisation, https, no credentials or fragment
  std::string canonical_origin;    // the URL's ASCII origin
  std::string destination_binding;  // sha256_hex(canonical_url)
  std::string text;                // sanitised snippet
  std::string text_digest;         // sha256_hex(text)
  std::uint64_t retrieved_bytes = 0;  // UTF-8 bytes of text
  std::uint64_t retrieved_at_unix_ms = 0;
  std::optional<std::string> source_timestamp;  // YYYY-MM-DD

  friend bool operator==(const PublicSourceEvidence&, const PublicSourceEvidence&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PublicSourceEvidence;
    return open_record("PublicSourceEvidence", required(&T::title, "title"),
                       required(&T::canonical_url, "canonicalUrl"),
                       required(&T::canonical_origin, "canonicalOrigin"),
                       required(&T::destination_binding, "destinationBinding"),
                       required(&T::text, "text"), required(&T::text_digest, "textDigest"),
                       required(&T::retrieved_bytes, "retrievedBytes"),
                       defaulted(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"),
                       optional(&T::source_timestamp, "sourceTimestamp").position_may_be_missing());
  }

  // Whether every invariant holds: the URL reads back as itself (https, a host, no credentials,
  // no fragment) under its origin; title and text are not blank and hold no unsafe character;
  // the time is not 0; bytes, binding and digest follow from URL and text; a source timestamp
  // is accepted by normalize_iso_date.
  bool validate_integrity() const;
};

}  // namespace vask::execution::web::retrieval
