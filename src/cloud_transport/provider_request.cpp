#include "cloud_transport/provider_request.hpp"

#include <curl/curl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

namespace vask::cloud_transport {

namespace {

using provider_catalog::ProviderProtocol;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// The part of `url`, or nothing when it is absent.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  CurlText value;
  if (curl_url_get(url, part, &value.text, 0) != CURLUE_OK || value.text == nullptr) {
    return std::nullopt;
  }
  return std::string(value.text);
}

bool is_loopback_ipv4(std::string_view host) {
  int octets = 0;
  int first = -1;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view piece = host.substr(0, dot);
    int value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() ||
        value > 255) {
      return false;
    }
    if (octets == 0) first = value;
    ++octets;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return octets == 4 && first == 127;
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool has_control_character(std::string_view key) {
  return std::ranges::any_of(key, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool has_white_space(std::string_view key) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  const auto length = static_cast<std::int32_t>(key.size());
  for (std::int32_t offset = 0; offset < length;) {
    UChar32 scalar = 0;
    U8_NEXT(bytes, offset, length, scalar);
    if (scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE)) return true;
  }
  return false;
}

bool visible_ascii_header_value(std::string_view value) {
  return std::ranges::all_of(value,
                             [](unsigned char c) { return (c >= 0x20 && c <= 0x7e) || c == '\t'; });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool is_default_port(std::string_view scheme, std::string_view port) {
  return (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
}

}  // namespace

std::string without_default_port(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t colon = url.rfind(':', authority_end);
  const std::size_t bracket = url.rfind(']', authority_end);
  if (colon == std::string_view::npos || colon < authority ||
      (bracket != std::string_view::npos && bracket > colon) ||
      !is_default_port(lower_ascii(std::string(url.substr(0, scheme_end))),
                       url.substr(colon + 1, authority_end - colon - 1))) {
    return std::string(url);
  }
  std::string text(url);
  text.erase(colon, authority_end - colon);
  return text;
}

TransportResult<std::string> resolved_validated_endpoint(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view path) {
  const auto invalid = transport_failure(CloudTransportErrorKind::ConnectionTestRequestInvalid);
  const std::string expected_origin = without_default_port(descriptor.origin);
  std::string text = expected_origin + std::string(path);
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return invalid;
  }
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return invalid;
  const std::string lowered_host = lower_ascii(*host);
  if (*scheme != "https" && !(*scheme == "http" && is_loopback_host(lowered_host))) {
    return invalid;
  }
  if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD) ||
      url_part(url.get(), CURLUPART_QUERY) || url_part(url.get(), CURLUPART_FRAGMENT) ||
      text.find('?') != std::string::npos || text.find('#') != std::string::npos) {
    return invalid;
  }
  std::string origin = *scheme + "://" + lowered_host;
  if (std::optional<std::string> port = url_part(url.get(), CURLUPART_PORT)) {
    if (!is_default_port(*scheme, *port)) origin += ":" + *port;
  }
  if (origin != expected_origin) return invalid;
  return text;
}

TransportResult<http::Request> build_resolved_authenticated_request_at(ProviderProtocol protocol,
                                                                       std::string_view api_key,
                                                                       std::string body,
                                                                       std::string url) {
  const auto unusable = transport_failure(CloudTransportErrorKind::ApiKeyHeaderInvalid);
  if (api_key.size() < kMinApiKeyHeaderBytes || api_key.size() > kMaxApiKeyHeaderBytes ||
      has_control_character(api_key) || has_white_space(api_key)) {
    return unusable;
  }
  http::Request request;
  request.method = http::Method::post;
  request.url = std::move(url);
  request.body = std::move(body);
  request.headers.push_back({"Content-Type", "application/json"});
  const std::string key(api_key);
  switch (protocol) {
    case ProviderProtocol::google_generate_content:
      request.headers.push_back({"x-goog-api-key", key});
      break;
    case ProviderProtocol::anthropic_messages:
      request.headers.push_back({"x-api-key", key});
      request.headers.push_back({"anthropic-version", "2023-06-01"});
      break;
    case ProviderProtocol::open_ai_chat_completions: {
      std::string value = "Bearer " + key;
      if (!visible_ascii_header_value(value)) return unusable;
      request.headers.push_back({"Authorization", std::move(value)});
      break;
    }
  }
  return request;
}

TransportResult<http::Request> build_resolved_authenticated_streaming_request(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, std::string body) {
  if (auto model = descriptor.model(model_id); !model) {
    return std::unexpected(CloudTransportError::catalog(model.error()));
  }
  std::string path = descriptor.endpoint_path;
  const bool google = descriptor.protocol == ProviderProtocol::google_generate_content;
  if (google) {
    path = replace_all(std::move(path), "{model}", model_id);
    path = replace_all(std::move(path), ":generateContent", ":streamGenerateContent");
  }
  TransportResult<std::string> url = resolved_validated_endpoint(descriptor, path);
  if (!url) return std::unexpected(url.error());
  if (google) *url += "?alt=sse";
  return build_resolved_authenticated_request_at(descriptor.protocol, api_key, std::move(body),
                                                 std::move(*url));
}

TransportResult<http::Client> hardened_completion_client(std::chrono::seconds idle_limit) {
  http::ClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.idle_timeout = idle_limit;
  foundation::Result<http::Client> client = http::Client::create(settings);
  if (!client) return transport_failure(CloudTransportErrorKind::ClientUnavailable);
  return std::move(*client);
}

TransportResult<http::Client> connection_test_client() {
  http::ClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::seconds(30);
  foundation::Result<http::Client> client = http::Client::create(settings);
  if (!client) return transport_failure(CloudTransportErrorKind::ClientUnavailable);
  return std::move(*client);
}

}  // namespace vask::cloud_transport
