#include "network_destination/destination_route.hpp"

namespace vask::network_destination {

namespace {

constexpr std::string_view kLoopbackAddress = "127.0.0.1";

bool routes(const CanonicalPublicDestination& destination,
            const std::optional<DestinationRoute>& route) {
  return route && route->host == destination.url.host;
}

}  // namespace

http::Request pinned_request(const CanonicalPublicDestination& destination,
                             const std::optional<DestinationRoute>& route) {
  http::Request request;
  request.url = destination.canonical_url;
  // An address literal is connected to as written; there is no lookup to pin.
  if (destination.url.host_kind != url::HostKind::domain && !routes(destination, route)) {
    return request;
  }
  http::PinnedHost pin;
  pin.host = destination.url.host;
  pin.port = destination.port;
  if (routes(destination, route)) {
    pin.addresses = {std::string(kLoopbackAddress)};
    pin.connect_port = route->loopback_port;
    request.extra_trusted_ca_pem = route->ca_certificate_pem;
  } else {
    for (const IpAddress& address : destination.addresses) pin.addresses.push_back(address.text());
  }
  request.pinned = std::move(pin);
  return request;
}

std::optional<http::PeerAddress> routed_peer(const CanonicalPublicDestination& destination,
                                             const std::optional<http::PeerAddress>& peer,
                                             const std::optional<DestinationRoute>& route) {
  if (peer && routes(destination, route) && peer->address == kLoopbackAddress &&
      peer->port == route->loopback_port && !destination.addresses.empty()) {
    return http::PeerAddress{destination.addresses.front().text(), destination.port};
  }
  return peer;
}

}  // namespace vask::network_destination
