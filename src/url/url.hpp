// URLs read and written as the WHATWG URL Standard does, for hierarchical URLs (a scheme, "//"
// and an authority). curl's URL API does the parsing and ICU's UTS #46 the host mapping; wherever
// the two would read a text differently from the Standard the text is refused rather than
// guessed at:
//  - ASCII controls, spaces and DEL anywhere (the Standard strips or drops some of them, curl
//    refuses or keeps them), and a backslash before the query (the Standard reads it as "/");
//  - anything but "scheme://" followed by the authority at the start of an absolute URL;
//  - an IPv6 zone identifier (curl accepts one, the Standard does not);
//  - a host that the Standard's domain-to-ASCII step refuses or maps to a forbidden code point,
//    and a host ending in a number that curl did not turn into a dotted-quad IPv4 address;
//  - a path segment that is a dot segment only once percent-decoded ("%2e", ".%2e", ...).
// Text is UTF-8; the serialisations are ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/error.hpp"

namespace vask::url {

inline constexpr std::string_view kUrlInvalid = "url_invalid";

enum class HostKind { domain, ipv4, ipv6 };

// A parsed URL; every member holds its serialised (percent-encoded) form.
struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // empty when none
  std::string password;  // empty when none
  std::string host;      // lower-case ASCII domain, dotted quad, or "[" RFC 5952 address "]"
  HostKind host_kind = HostKind::domain;
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  std::string path;                   // starts with "/"
  std::optional<std::string> query;     // without "?"; empty but present for a bare "?"
  std::optional<std::string> fragment;  // without "#"; empty but present for a bare "#"

  friend bool operator==(const Url&, const Url&) = default;
};

// `text` read as an absolute URL. Errors: kUrlInvalid, with a short reason that never quotes
// the input.
foundation::Result<Url> parse(std::string_view text);

// `text` read as a reference relative to `base` (an absolute URL in `text` ignores the base).
// Errors: kUrlInvalid.
foundation::Result<Url> resolve(const Url& base, std::string_view text);

// The URL's serialisation: scheme ":" "//" [user [":" password] "@"] host [":" port] path
// ["?" query] ["#" fragment].
std::string serialize(const Url& url);

// The ASCII serialisation of the URL's origin: scheme "://" host [":" port] for the special
// schemes http, https, ws and wss; "null" for any other scheme.
std::string origin(const Url& url);

// `url` with its fragment removed (an empty fragment too).
Url without_fragment(Url url);

// The port of `scheme` that serialisations leave out: 80 for http and ws, 443 for https and wss.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// application/x-www-form-urlencoded: the name-value pairs of `query` in order ("+" is a space,
// percent escapes are decoded, ill-formed UTF-8 becomes U+FFFD), and the encoding of pairs
// (every byte but ASCII letters, digits and "*-._" percent-encoded, spaces as "+").
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query);
std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace vask::url
