#include "execution/web/retrieval/source_evidence.hpp"

#include <utility>

#include "execution/web/retrieval/source_dates.hpp"
#include "execution/web/retrieval/source_hosts.hpp"
#include "execution/web/retrieval/source_text.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::retrieval {
namespace {

bool is_https_without_credentials(const url::Url& url) {
  return url.scheme == "https" && !url.host.empty() && url.username.empty() &&
         url.password.empty();
}

bool is_clean_text(std::string_view text) {
  return !foundation::trim_white_space(text).empty() && !contains_unsafe_source_text(text);
}

}  // namespace

std::optional<PublicSourceEvidence> SearchResultSnippet::source_evidence_at(
    std::uint64_t retrieved_at_unix_ms) const {
  const foundation::Result<url::Url> parsed = url::parse(url);
  if (!parsed || !is_https_without_credentials(*parsed) || retrieved_at_unix_ms == 0) {
    return std::nullopt;
  }
  const url::Url canonical = url::without_fragment(*parsed);
  if (is_unmoderated_social_or_forum_url(canonical)) return std::nullopt;
  std::optional<std::string> clean_title = sanitize_preview_text(title);
  std::optional<std::string> clean_text = sanitize_preview_text(snippet);
  if (!clean_title || !clean_text) return std::nullopt;

  PublicSourceEvidence evidence;
  evidence.title = std::move(*clean_title);
  evidence.canonical_url = url::serialize(canonical);
  evidence.canonical_origin = url::origin(canonical);
  evidence.destination_binding = foundation::sha256_hex(evidence.canonical_url);
  evidence.text = std::move(*clean_text);
  evidence.text_digest = foundation::sha256_hex(evidence.text);
  evidence.retrieved_bytes = evidence.text.size();
  evidence.retrieved_at_unix_ms = retrieved_at_unix_ms;
  evidence.source_timestamp = normalized_source_timestamp(*this, retrieved_at_unix_ms);
  if (!evidence.validate_integrity()) return std::nullopt;
  return evidence;
}

std::vector<PublicSourceEvidence> SearchResultSnippet::collect_source_evidence(
    std::vector<SearchResultSnippet> snippets) {
  std::vector<PublicSourceEvidence> collected;
  for (const SearchResultSnippet& snippet : snippets) {
    if (auto evidence = snippet.source_evidence_at(foundation::unix_time_ms_u64())) {
      collected.push_back(std::move(*evidence));
    }
  }
  return collected;
}

bool PublicSourceEvidence::validate_integrity() const {
  const foundation::Result<url::Url> parsed = url::parse(canonical_url);
  if (!parsed || !is_https_without_credentials(*parsed) || parsed->fragment ||
      url::serialize(*parsed) != canonical_url || url::origin(*parsed) != canonical_origin) {
    return false;
  }
  if (!is_clean_text(title) || !is_clean_text(text)) return false;
  if (retrieved_at_unix_ms == 0 || retrieved_bytes != text.size()) return false;
  if (destination_binding != foundation::sha256_hex(canonical_url) ||
      text_digest != foundation::sha256_hex(text)) {
    return false;
  }
  if (source_timestamp &&
      (source_timestamp->empty() || contains_unsafe_source_text(*source_timestamp) ||
       !normalize_iso_date(*source_timestamp))) {
    return false;
  }
  return true;
}

}  // namespace vask::execution::web::retrieval
