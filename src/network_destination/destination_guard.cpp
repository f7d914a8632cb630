#include "network_destination/destination_guard.hpp"

#include <algorithm>
#include <array>

#include "foundation/digest.hpp"

namespace vask::network_destination {

namespace {

constexpr std::size_t kMaxUrlBytes = 8'192;
constexpr std::size_t kMaxPathBytes = 4'096;

// Names that reach a cloud provider's instance metadata service from inside its network.
constexpr std::array<std::string_view, 5> kCloudMetadataNames = {
    "metadata", "metadata.google.internal", "metadata.goog", "instance-data",
    "instance-data.ec2.internal"};

std::unexpected<foundation::Error> invalid(std::string message) {
  return foundation::fail(std::string(kDestinationInvalid), std::move(message));
}

std::unexpected<foundation::Error> blocked(std::string message) {
  return foundation::fail(std::string(kDestinationBlocked), std::move(message));
}

std::string_view trim_ascii_whitespace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The authority as the text wrote it: after "://", up to the path, query or fragment.
std::string_view raw_authority(std::string_view text) {
  const std::size_t start = text.find("://");
  if (start == std::string_view::npos) return {};
  const std::string_view rest = text.substr(start + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The host as the authority wrote it (brackets kept), in lower case.
std::string raw_host(std::string_view authority) {
  if (authority.starts_with('[')) {
    return ascii_lower(authority.substr(0, authority.find(']') + 1));
  }
  return ascii_lower(authority.substr(0, authority.rfind(':')));
}

bool is_localhost_or_metadata(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  return std::ranges::find(kCloudMetadataNames, host) != kCloudMetadataNames.end();
}

std::string binding_digest(std::string_view origin, const std::vector<IpAddress>& addresses) {
  std::string bytes(origin);
  bytes.push_back('\0');
  for (const IpAddress& address : addresses) {
    bytes += address.text();
    bytes.push_back('\0');
  }
  return foundation::sha256_hex(bytes);
}

foundation::Result<url::Url> checked_url(std::string_view url_text) {
  const std::string_view text = trim_ascii_whitespace(url_text);
  if (text.empty() || text.size() > kMaxUrlBytes) {
    return invalid("public destination URL must be 1 to 8192 bytes");
  }
  auto parsed = url::parse(text);
  if (!parsed) return invalid("public destination URL is malformed");
  if (parsed->scheme != "https") return invalid("public destination must use HTTPS");
  const std::string_view authority = raw_authority(text);
  if (authority.find('@') != std::string_view::npos || !parsed->username.empty() ||
      !parsed->password.empty()) {
    return invalid("public destination must not carry credentials");
  }
  if (authority.find_first_of("%\\") != std::string_view::npos) {
    return invalid("public destination authority has an ambiguous encoding");
  }
  if (parsed->path.size() > kMaxPathBytes) return invalid("public destination path is too long");
  if (parsed->host.empty()) return invalid("public destination has no host");
  // The URL Standard reads "127.1", "0x7f.1" or "2130706433" as 127.0.0.1: an address must be
  // written the one way it is shown, so that what a person reads is what is checked.
  if (parsed->host_kind != url::HostKind::domain && raw_host(authority) != parsed->host) {
    return invalid("public destination host must use canonical notation");
  }
  if (is_localhost_or_metadata(parsed->host)) {
    return blocked("localhost and cloud metadata destinations are blocked");
  }
  if (parsed->port) return blocked("public destination must use port 443");
  return url::without_fragment(std::move(*parsed));
}

foundation::Result<std::vector<IpAddress>> host_addresses(const url::Url& url,
                                                          const ResolutionOptions& options) {
  if (url.host_kind != url::HostKind::domain) {
    std::string_view literal = url.host;
    if (literal.starts_with('[')) literal = literal.substr(1, literal.size() - 2);
    auto address = IpAddress::parse(literal);
    if (!address) return invalid("public destination host must use canonical notation");
    return std::vector<IpAddress>{*address};
  }
  auto deadline = std::chrono::steady_clock::now() + kResolutionTimeLimit;
  if (options.deadline) deadline = std::min(deadline, *options.deadline);
  const HostResolver resolver = options.resolver ? options.resolver : system_host_resolver();
  auto addresses = resolve_with_deadline(resolver, url.host, deadline);
  if (!addresses && addresses.error().message != kResolutionTimedOutMessage) {
    return blocked(std::string(kResolutionFailedMessage));
  }
  return addresses;
}

}  // namespace

foundation::Result<CanonicalPublicDestination> resolve_public_https_blocking(
    std::string_view url_text, const ResolutionOptions& options) {
  auto checked = checked_url(url_text);
  if (!checked) return std::unexpected(checked.error());
  auto addresses = host_addresses(*checked, options);
  if (!addresses) return std::unexpected(addresses.error());
  if (addresses->empty()) return blocked(std::string(kResolutionEmptyMessage));
  for (const IpAddress& address : *addresses) {
    if (auto status = check_public_address(address); !status) {
      return std::unexpected(status.error());
    }
  }
  std::ranges::sort(*addresses);
  const auto [repeated, end] = std::ranges::unique(*addresses);
  addresses->erase(repeated, end);

  CanonicalPublicDestination destination;
  destination.url = std::move(*checked);
  destination.canonical_url = url::serialize(destination.url);
  destination.canonical_origin = url::origin(destination.url);
  destination.addresses = std::move(*addresses);
  destination.destination_binding =
      binding_digest(destination.canonical_origin, destination.addresses);
  return destination;
}

foundation::Result<CanonicalPublicDestination> revalidate_public_https_blocking(
    const CanonicalPublicDestination& destination, const ResolutionOptions& options) {
  auto again = resolve_public_https_blocking(destination.canonical_url, options);
  if (!again) return again;
  if (again->canonical_origin != destination.canonical_origin ||
      again->addresses != destination.addresses ||
      again->destination_binding != destination.destination_binding) {
    return foundation::fail(std::string(kDestinationChanged),
                            "public destination origin or DNS answer set changed");
  }
  return again;
}

foundation::Status validate_connected_peer(const CanonicalPublicDestination& destination,
                                           const std::optional<http::PeerAddress>& peer) {
  if (!peer) return blocked("connected socket did not expose a peer address");
  const auto address = IpAddress::parse(peer->address);
  if (!address || peer->port != destination.port ||
      !std::ranges::binary_search(destination.addresses, *address)) {
    return foundation::fail(std::string(kDestinationChanged),
                            "connected socket did not match the pinned public destination");
  }
  return check_public_address(*address);
}

}  // namespace vask::network_destination
