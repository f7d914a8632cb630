// The public-HTTPS destination guard: a URL is admitted only as an HTTPS URL on port 443 whose
// host resolves, once and within a time limit, to public addresses only. The checked addresses
// are pinned (the request connects to them and no second lookup happens), and the peer a
// connection reached is checked against them. A redirect is a new destination, checked anew.
//
// Thread safety: the functions block the calling thread and share no state; any thread may call
// them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "http/http_client.hpp"
#include "network_destination/host_resolution.hpp"
#include "network_destination/ip_address.hpp"
#include "url/url.hpp"

namespace vask::network_destination {

// The guard's error: `code` is one of the three below.
using DestinationError = foundation::Error;

inline constexpr std::string_view kDestinationInvalid = "destination_invalid";
inline constexpr std::string_view kDestinationBlocked = "destination_blocked";
inline constexpr std::string_view kDestinationChanged = "destination_changed";

// The lookup's own failures, which callers may tell apart from a refused destination.
inline constexpr std::string_view kResolutionTimedOutMessage =
    "public destination resolution timed out";
inline constexpr std::string_view kResolutionFailedMessage = "public destination resolution failed";
inline constexpr std::string_view kResolutionEmptyMessage =
    "public destination resolution returned no addresses";

// The longest wait for a lookup, whatever the caller's deadline.
inline constexpr std::chrono::seconds kResolutionTimeLimit{5};

struct CanonicalPublicDestination {
  url::Url url;                      // without fragment and without an explicit port 443
  std::string canonical_url;         // url's serialisation: the request URL
  std::string canonical_origin;      // "https://" host
  std::vector<IpAddress> addresses;  // sorted, distinct, every one public
  // Lower-case hex SHA-256 of the origin, a zero byte, then each address's text and a zero byte.
  std::string destination_binding;
  std::uint16_t port = 443;
};

struct ResolutionOptions {
  // The caller's own deadline; the lookup never waits past it nor past kResolutionTimeLimit.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Tests only: answers lookups instead of the system's resolver.
  HostResolver resolver;
};

// `url_text` checked and resolved as a public HTTPS destination.
// Errors: "destination_invalid" (malformed, not HTTPS, credentials, "%" or "\" in the authority,
// a path over 4,096 bytes, a text outside 1 to 8,192 bytes once trimmed, an IP host in any but
// its canonical notation); "destination_blocked" (localhost and cloud metadata names, a port
// other than 443, a non-public address, a lookup that failed, timed out or found nothing).
foundation::Result<CanonicalPublicDestination> resolve_public_https_blocking(
    std::string_view url_text, const ResolutionOptions& options = {});

// `destination`'s URL resolved again: the new destination when its origin, addresses and binding
// equal the old ones. Errors: the resolution's own; "destination_changed" otherwise.
foundation::Result<CanonicalPublicDestination> revalidate_public_https_blocking(
    const CanonicalPublicDestination& destination, const ResolutionOptions& options = {});

// Success when `peer` is one of `destination`'s addresses on its port, and public.
// Errors: "destination_blocked" without a peer or for a non-public one; "destination_changed"
// for another address or port.
foundation::Status validate_connected_peer(const CanonicalPublicDestination& destination,
                                           const std::optional<http::PeerAddress>& peer);

}  // namespace vask::network_destination
