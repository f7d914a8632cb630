#include "execution/web/retrieval/result_normalization.hpp"

#include <set>
#include <string>
#include <utility>

#include "execution/web/retrieval/source_hosts.hpp"
#include "execution/web/retrieval/source_text.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::retrieval {
namespace {

constexpr std::size_t kMaxRedirectUnwraps = 3;
constexpr std::size_t kMaxTitleChars = 180;
constexpr std::size_t kMaxSnippetChars = 420;

bool is_https_with_host(const url::Url& url) {
  return url.scheme == "https" && !url.host.empty();
}

bool is_excluded_search(const url::Url& url) {
  return is_host_or_subdomain(url.host, kExcludedSearchDomain);
}

bool is_provider_redirect(const url::Url& url) {
  return is_host_or_subdomain(url.host, kBraveSearchHost) &&
         (url.path == "/a/redirect" || url.path == "/redirect" || url.path == "/r");
}

// The destination a provider redirect link names: the first "destination", "target" or "url"
// pair whose value is an absolute https URL with a host.
std::optional<url::Url> redirect_destination(const url::Url& redirect) {
  for (const auto& [name, value] :
       url::parse_form_urlencoded(redirect.query.value_or(std::string()))) {
    if (name != "destination" && name != "target" && name != "url") continue;
    foundation::Result<url::Url> target = url::parse(value);
    if (target && is_https_with_host(*target)) return std::move(*target);
  }
  return std::nullopt;
}

// The card's destination with provider redirects unwrapped; none for a loop, too many
// redirects, or a redirect without a usable destination.
std::optional<url::Url> unwrapped_destination(url::Url current) {
  std::set<std::string> visited;
  std::size_t unwraps = 0;
  while (true) {
    if (!visited.insert(url::serialize(current)).second) return std::nullopt;
    if (!is_provider_redirect(current)) return current;
    if (unwraps == kMaxRedirectUnwraps) return std::nullopt;
    ++unwraps;
    std::optional<url::Url> next = redirect_destination(current);
    if (!next) return std::nullopt;
    current = std::move(*next);
  }
}

std::optional<SearchResultSnippet> normalized_card(const SearchResultSnippet& raw) {
  foundation::Result<url::Url> parsed = url::parse(raw.url);
  if (!parsed || !is_https_with_host(*parsed) || is_excluded_search(*parsed)) return std::nullopt;
  std::optional<url::Url> destination = unwrapped_destination(std::move(*parsed));
  if (!destination || !is_https_with_host(*destination) || is_excluded_search(*destination)) {
    return std::nullopt;
  }
  const std::string canonical = url::serialize(url::without_fragment(std::move(*destination)));
  const foundation::Result<url::Url> reparsed = url::parse(canonical);
  if (!reparsed || is_unmoderated_social_or_forum_url(*reparsed)) return std::nullopt;

  const std::optional<std::string> title = sanitize_preview_text(raw.title);
  const std::optional<std::string> snippet = sanitize_preview_text(raw.snippet);
  if (!title || !snippet) return std::nullopt;

  SearchResultSnippet card;
  card.url = canonical;
  card.title = truncate_chars(*title, kMaxTitleChars);
  card.snippet = truncate_chars(*snippet, kMaxSnippetChars);
  if (raw.source_timestamp) {
    const std::string_view stamp = foundation::trim_white_space(*raw.source_timestamp);
    if (!stamp.empty() && !foundation::has_control_character(stamp)) {
      card.source_timestamp = std::string(stamp);
    }
  }
  return card;
}

bool duplicates(const SearchResultSnippet& a, const SearchResultSnippet& b) {
  return a.url == b.url || (a.title == b.title && a.snippet == b.snippet);
}

bool holds_duplicate(const std::vector<SearchResultSnippet>& list,
                     const SearchResultSnippet& card) {
  for (const SearchResultSnippet& kept : list) {
    if (duplicates(kept, card)) return true;
  }
  return false;
}

}  // namespace

std::vector<SearchResultSnippet> normalize_results(std::vector<SearchResultSnippet> raw,
                                                   std::size_t limit) {
  std::vector<SearchResultSnippet> accepted;
  for (const SearchResultSnippet& card : raw) {
    if (accepted.size() >= limit) break;
    std::optional<SearchResultSnippet> normalized = normalized_card(card);
    if (!normalized || holds_duplicate(accepted, *normalized)) continue;
    accepted.push_back(std::move(*normalized));
  }
  return accepted;
}

void push_unique_result(std::vector<SearchResultSnippet>& list, SearchResultSnippet card) {
  if (list.size() >= kMaxSearchResults || holds_duplicate(list, card)) return;
  list.push_back(std::move(card));
}

}  // namespace vask::execution::web::retrieval
