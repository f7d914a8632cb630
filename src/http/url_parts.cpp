#include "http/url_parts.hpp"

#include <algorithm>
#include <cctype>

#include "url/url.hpp"

namespace vask::http {

std::optional<UrlParts> parse_url(std::string_view text, std::string_view base) {
  foundation::Result<url::Url> parsed = url::parse(base.empty() ? text : base);
  if (parsed && !base.empty()) parsed = url::resolve(*parsed, text);
  if (!parsed) return std::nullopt;
  UrlParts parts;
  parts.url = url::serialize(*parsed);
  parts.scheme = parsed->scheme;
  parts.host = parsed->host;
  if (parsed->port) parts.port = std::to_string(*parsed->port);
  parts.path = parsed->path;
  parts.has_credentials = !parsed->username.empty() || !parsed->password.empty();
  parts.has_query = parsed->query.has_value();
  parts.has_fragment = parsed->fragment.has_value();
  return parts;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  return host.starts_with("127.") && std::ranges::all_of(host, [](char c) {
           return c == '.' || std::isdigit(static_cast<unsigned char>(c));
         });
}

}  // namespace vask::http
