// Sending a request to a guarded destination: pinned to the addresses the guard checked, or, in
// tests, along a route that takes the destination's host to a loopback HTTPS server. A route is a
// parameter that tests pass; no setting of the program can make one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http/http_client.hpp"
#include "network_destination/destination_guard.hpp"

namespace vask::network_destination {

// Tests only: connections to `host` on port 443 go to 127.0.0.1:`loopback_port`, whose
// certificate `ca_certificate_pem` is trusted for those requests alone.
struct DestinationRoute {
  std::string host;
  std::uint16_t loopback_port = 0;
  std::string ca_certificate_pem;
};

// A GET of `destination`'s canonical URL that connects only to its checked addresses (a host
// written as an address needs no pin), or along `route` when the route serves its host.
http::Request pinned_request(const CanonicalPublicDestination& destination,
                             const std::optional<DestinationRoute>& route = std::nullopt);

// The peer that validate_connected_peer should judge for an answer to pinned_request: `peer`
// itself, except that a route's loopback end stands for the destination's first address on 443.
std::optional<http::PeerAddress> routed_peer(const CanonicalPublicDestination& destination,
                                             const std::optional<http::PeerAddress>& peer,
                                             const std::optional<DestinationRoute>& route);

}  // namespace vask::network_destination
