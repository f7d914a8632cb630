#include "url/url.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "foundation/unicode_text.hpp"
#include "url/host.hpp"

namespace vask::url {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, UrlDeleter>;

foundation::Error invalid(std::string_view reason) {
  return foundation::Error{std::string(kUrlInvalid), "the URL is invalid: " + std::string(reason)};
}

// A part of a parsed URL as curl stores it (not decoded); nothing when absent.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::string text(raw);
  curl_free(raw);
  return text;
}

bool has_ambiguous_bytes(std::string_view url) {
  const std::size_t query_or_fragment = url.find_first_of("?#");
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte <= 0x20 || byte == 0x7F) return true;
    if (byte == '\\' && i < query_or_fragment) return true;
  }
  return false;
}

bool is_scheme_byte(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Whether `text` starts with a scheme and "://" followed by something other than a slash: the
// one form of an absolute URL that curl and the Standard read alike.
bool has_scheme_and_authority(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_byte(text[i], i == 0)) return false;
  }
  return text.substr(colon).starts_with("://") && text.size() > colon + 3 &&
         text[colon + 3] != '/';
}

// Whether `text` has a URL scheme at all (before any "/", "?" or "#").
bool has_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_byte(text[i], i == 0)) return false;
  }
  return true;
}

bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A segment the Standard takes for "." or ".." only after decoding; curl leaves it as it is.
bool has_encoded_dot_segment(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment.find('%') != std::string_view::npos) {
      for (std::string_view dot : {"%2e", ".%2e", "%2e.", "%2e%2e"}) {
        if (equals_ascii_ignoring_case(segment, dot)) return true;
      }
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

enum class EncodeSet { fragment, query, special_query, path, userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set) {
  if (byte < 0x20 || byte > 0x7E) return true;
  const auto among = [byte](std::string_view bytes) {
    return bytes.find(static_cast<char>(byte)) != std::string_view::npos;
  };
  switch (set) {
    case EncodeSet::fragment: return among(" \"<>`");
    case EncodeSet::query: return among(" \"#<>");
    case EncodeSet::special_query: return among(" \"#<>'");
    case EncodeSet::path: return among(" \"#<>?`{}");
    case EncodeSet::userinfo: return among(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!in_encode_set(byte, set)) {
      encoded += c;
      continue;
    }
    encoded += '%';
    encoded += kHex[byte >> 4U];
    encoded += kHex[byte & 0xFU];
  }
  return encoded;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

// The URL curl holds in `handle`, in the Standard's form.
foundation::Result<Url> from_curl(CURLU* handle) {
  Url url;
  std::optional<std::string> scheme = url_part(handle, CURLUPART_SCHEME);
  if (!scheme) return std::unexpected(invalid("it has no scheme"));
  for (char& c : *scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  url.scheme = std::move(*scheme);
  if (url_part(handle, CURLUPART_ZONEID)) return std::unexpected(invalid("it names an IPv6 zone"));
  const std::optional<std::string> host = url_part(handle, CURLUPART_HOST);
  if (!host) return std::unexpected(invalid("it has no host"));
  std::optional<detail::Host> serialized = detail::serialize_host(*host);
  if (!serialized) return std::unexpected(invalid("its host is not a valid host"));
  url.host = std::move(serialized->text);
  url.host_kind = serialized->kind;
  url.username = percent_encode(url_part(handle, CURLUPART_USER).value_or(""), EncodeSet::userinfo);
  url.password =
      percent_encode(url_part(handle, CURLUPART_PASSWORD).value_or(""), EncodeSet::userinfo);
  if (const std::optional<std::string> port = url_part(handle, CURLUPART_PORT)) {
    unsigned value = 0;
    for (char c : *port) {
      if (c < '0' || c > '9' || value > 65535) return std::unexpected(invalid("its port is invalid"));
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (port->empty() || value > 65535) return std::unexpected(invalid("its port is invalid"));
    if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
  }
  const std::string path = url_part(handle, CURLUPART_PATH).value_or("/");
  if (has_encoded_dot_segment(path)) return std::unexpected(invalid("its path is ambiguous"));
  url.path = percent_encode(path.empty() ? "/" : path, EncodeSet::path);
  if (std::optional<std::string> query = url_part(handle, CURLUPART_QUERY)) {
    url.query = percent_encode(*query,
                               is_special(url.scheme) ? EncodeSet::special_query : EncodeSet::query);
  }
  if (std::optional<std::string> fragment = url_part(handle, CURLUPART_FRAGMENT)) {
    url.fragment = percent_encode(*fragment, EncodeSet::fragment);
  }
  return url;
}

// curl drops an empty query or fragment ("?" or "#" with nothing after); the Standard keeps them.
void keep_empty_query_and_fragment(std::string_view text, Url& url) {
  const std::size_t hash = text.find('#');
  if (hash != std::string_view::npos && !url.fragment) url.fragment = "";
  const std::size_t question = text.substr(0, hash).find('?');
  if (question != std::string_view::npos && !url.query) url.query = "";
}

foundation::Status check_text(std::string_view text) {
  if (!foundation::is_valid_utf8(text) || has_ambiguous_bytes(text)) {
    return std::unexpected(invalid("it holds bytes that could be read in two ways"));
  }
  return {};
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

foundation::Result<Url> parse(std::string_view text) {
  if (foundation::Status checked = check_text(text); !checked) {
    return std::unexpected(checked.error());
  }
  if (!has_scheme_and_authority(text)) {
    return std::unexpected(invalid("it does not start with a scheme and \"//\""));
  }
  const CurlUrl handle(curl_url());
  if (!handle) return std::unexpected(invalid("the parser could not start"));
  const std::string copy(text);
  if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::unexpected(invalid("it does not parse"));
  }
  foundation::Result<Url> url = from_curl(handle.get());
  if (url) keep_empty_query_and_fragment(text, *url);
  return url;
}

foundation::Result<Url> resolve(const Url& base, std::string_view text) {
  if (has_scheme(text)) return parse(text);
  if (foundation::Status checked = check_text(text); !checked) {
    return std::unexpected(checked.error());
  }
  if (text.starts_with("///")) return std::unexpected(invalid("it has an empty authority"));
  // curl resolves a reference against a URL already set on the handle, as it does redirects.
  const CurlUrl handle(curl_url());
  if (!handle) return std::unexpected(invalid("the parser could not start"));
  const std::string base_text = serialize(without_fragment(base));
  const std::string copy(text);
  if (curl_url_set(handle.get(), CURLUPART_URL, base_text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK) {
    return std::unexpected(invalid("it does not parse"));
  }
  foundation::Result<Url> url = from_curl(handle.get());
  if (url) keep_empty_query_and_fragment(text, *url);
  return url;
}

std::string serialize(const Url& url) {
  std::string text = url.scheme + "://";
  if (!url.username.empty() || !url.password.empty()) {
    text += url.username;
    if (!url.password.empty()) text += ":" + url.password;
    text += '@';
  }
  text += url.host;
  if (url.port) text += ":" + std::to_string(*url.port);
  text += url.path;
  if (url.query) text += "?" + *url.query;
  if (url.fragment) text += "#" + *url.fragment;
  return text;
}

std::string origin(const Url& url) {
  if (!is_special(url.scheme)) return "null";
  std::string text = url.scheme + "://" + url.host;
  if (url.port) text += ":" + std::to_string(*url.port);
  return text;
}

Url without_fragment(Url url) {
  url.fragment.reset();
  return url;
}

}  // namespace vask::url
