#include "http/url_parts.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace vask::http {

namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text, std::string_view base) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) return std::nullopt;
  if (!base.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> whole = part(url.get(), CURLUPART_URL);
  std::optional<std::string> scheme = part(url.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = part(url.get(), CURLUPART_HOST);
  if (!whole || !scheme || !host || host->empty()) return std::nullopt;
  UrlParts parts;
  parts.url = std::move(*whole);
  parts.scheme = lower(std::move(*scheme));
  parts.host = lower(std::move(*host));
  parts.port = part(url.get(), CURLUPART_PORT);
  parts.path = part(url.get(), CURLUPART_PATH).value_or("/");
  parts.has_credentials =
      part(url.get(), CURLUPART_USER).has_value() || part(url.get(), CURLUPART_PASSWORD).has_value();
  parts.has_query = part(url.get(), CURLUPART_QUERY).has_value();
  parts.has_fragment = part(url.get(), CURLUPART_FRAGMENT).has_value();
  return parts;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  return host.starts_with("127.") && std::ranges::all_of(host, [](char c) {
           return c == '.' || std::isdigit(static_cast<unsigned char>(c));
         });
}

}  // namespace vask::http
