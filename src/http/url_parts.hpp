// Reading a URL into its parts through the URL module, so that every check of where a request may
// go (scheme, host, credentials in the URL) reads the URL as the client and the Standard do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vask::http {

struct UrlParts {
  std::string url;     // the whole URL as the URL Standard serialises it
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address in brackets
  std::optional<std::string> port;  // only when the URL names one other than the default
  std::string path;                 // "/" at least
  bool has_credentials = false;     // a user name or password
  bool has_query = false;
  bool has_fragment = false;
};

// `text` read as an absolute URL, or relative to `base` when a base is given. Nothing when it
// does not parse or names no host.
std::optional<UrlParts> parse_url(std::string_view text, std::string_view base = {});

// "localhost", an IPv4 address in 127.0.0.0/8, or "[::1]".
bool is_loopback_host(std::string_view host);

}  // namespace vask::http
