// The host rules of search results: subdomain matching, the unmoderated social and forum sites
// that never count as sources, and the hosts the browser-driven provider treats specially.
#pragma once

#include <string_view>

#include "url/url.hpp"

namespace vask::execution::web::retrieval {

// The web search that result lists must not point back into.
inline constexpr std::string_view kExcludedSearchDomain = "bing.com";
// The browser-driven provider's result host; its redirect links are unwrapped.
inline constexpr std::string_view kBraveSearchHost = "search.brave.com";

// Whether `host` equals `domain` ignoring ASCII case, or its ASCII-lower-cased form ends with "."
// and `domain`.
bool is_host_or_subdomain(std::string_view host, std::string_view domain);

// Whether the URL's host, fully lower-cased, is one of the social and forum domains or one of
// their subdomains; a URL without a host counts as such a site.
bool is_unmoderated_social_or_forum_url(const url::Url& url);

}  // namespace vask::execution::web::retrieval
