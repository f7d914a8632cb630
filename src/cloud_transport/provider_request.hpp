// The authenticated request to a provider's fixed origin: the endpoint check (HTTPS, or HTTP only
// to a loopback host; nothing but a path may follow the origin), the key headers of each request
// shape, and the HTTP clients used for completions and connection tests.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "http/http_client.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::cloud_transport {

inline constexpr std::size_t kMinApiKeyHeaderBytes = 16;
inline constexpr std::size_t kMaxApiKeyHeaderBytes = 4096;

// `url` (an origin, alone or followed by a path) without an explicit default port: ":443" after
// "https://", ":80" after "http://" (the scheme in any letter case). Requests are built from this
// form of an origin. Any other text comes back unchanged.
std::string without_default_port(std::string_view url);

// `descriptor.origin` without a default port (see without_default_port) followed by `path`, when
// it parses as an absolute URL with scheme https (or http to localhost, 127.0.0.0/8 or [::1]),
// carries no user, password, query or fragment, and its serialised origin equals that form of
// `descriptor.origin` byte for byte. Otherwise ConnectionTestRequestInvalid.
TransportResult<std::string> resolved_validated_endpoint(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view path);

// A POST of `body` (compact JSON) to `url` carrying `api_key` in the shape's header. The key must
// be 16 to 4096 bytes without white space or control characters (and, for the bearer header,
// visible ASCII only); it is never trimmed. Otherwise ApiKeyHeaderInvalid.
TransportResult<http::Request> build_resolved_authenticated_request_at(
    provider_catalog::ProviderProtocol protocol, std::string_view api_key, std::string body,
    std::string url);

// The streaming request for `model_id`: the endpoint path with "{model}" filled in (Google also
// switches to ":streamGenerateContent" and adds "alt=sse"), checked and authenticated as above.
// Errors: Catalog/UnknownModel, then those of the two functions above.
TransportResult<http::Request> build_resolved_authenticated_streaming_request(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, std::string body);

// How long a completion stream may stay silent before it is given up.
inline constexpr std::chrono::seconds kDefaultStreamIdleLimit{60};

// The client of one completion: no proxy, no redirects, 10 s to connect, and `idle_limit`
// without a byte. Error: ClientUnavailable.
TransportResult<http::Client> hardened_completion_client(
    std::chrono::seconds idle_limit = kDefaultStreamIdleLimit);

// The client of one connection test: no proxy, no redirects, 10 s to connect, 30 s in all.
// Error: ClientUnavailable.
TransportResult<http::Client> connection_test_client();

}  // namespace vask::cloud_transport
