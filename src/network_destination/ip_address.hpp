// An IPv4 or IPv6 address as the destination guard holds it, and the classes of address that no
// public destination may use (loopback, private, link-local, shared, documentation, multicast,
// reserved, and the IPv6 forms that carry or translate to such an IPv4 address).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::network_destination {

struct IpAddress {
  bool is_v6 = false;
  // Network order; an IPv4 address uses the first four bytes and leaves the rest zero.
  std::array<std::uint8_t, 16> bytes{};

  // IPv4 addresses order before IPv6 ones, then byte by byte.
  friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
  friend bool operator==(const IpAddress&, const IpAddress&) = default;

  // Dotted quad, or the RFC 5952 form ("::ffff:1.2.3.4" for an IPv4-mapped address).
  std::string text() const;

  // `text` as a dotted-quad IPv4 or an IPv6 address without brackets or zone; nothing otherwise.
  static std::optional<IpAddress> parse(std::string_view text);
};

// Success when `address` may be a public destination's. Errors: "destination_blocked".
foundation::Status check_public_address(const IpAddress& address);

}  // namespace vask::network_destination
