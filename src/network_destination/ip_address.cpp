#include "network_destination/ip_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "network_destination/destination_guard.hpp"

namespace vask::network_destination {

namespace {

struct Prefix {
  std::array<std::uint8_t, 16> bytes;
  unsigned bits;
};

bool within(std::span<const std::uint8_t> address, const Prefix& prefix) {
  const unsigned whole = prefix.bits / 8;
  if (!std::equal(address.begin(), address.begin() + whole, prefix.bytes.begin())) return false;
  const unsigned rest = prefix.bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (address[whole] & mask) == (prefix.bytes[whole] & mask);
}

constexpr Prefix kBlockedIpv4[] = {
    {{0}, 8},           {{10}, 8},           {{100, 64}, 10},       {{127}, 8},
    {{169, 254}, 16},   {{172, 16}, 12},     {{192, 0, 0}, 24},     {{192, 0, 2}, 24},
    {{192, 168}, 16},   {{198, 18}, 15},     {{198, 51, 100}, 24},  {{203, 0, 113}, 24},
    {{224}, 4},         {{240}, 4},
};

// IPv4-compatible (::/96, with :: and ::1), discard-only, IETF protocol assignments, the
// documentation range, 6to4, unique-local, link-local, site-local and multicast.
constexpr Prefix kBlockedIpv6[] = {
    {{}, 96},
    {{0x01, 0x00}, 64},
    {{0x20, 0x01}, 23},
    {{0x20, 0x01, 0x0d, 0xb8}, 32},
    {{0x20, 0x02}, 16},
    {{0xfc}, 7},
    {{0xfe, 0x80}, 10},
    {{0xfe, 0xc0}, 10},
    {{0xff}, 8},
};

// IPv6 prefixes whose last four bytes are an IPv4 address that decides: IPv4-mapped and the
// NAT64 well-known prefix.
constexpr Prefix kCarriesIpv4[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96},
    {{0x00, 0x64, 0xff, 0x9b}, 96},
};

bool blocked_ipv4(std::span<const std::uint8_t> address) {
  return std::ranges::any_of(kBlockedIpv4,
                             [&](const Prefix& prefix) { return within(address, prefix); });
}

}  // namespace

std::string IpAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  const char* written =
      inet_ntop(is_v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
  return written == nullptr ? std::string() : std::string(buffer);
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string terminated(text);
  IpAddress address;
  if (inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
  address.is_v6 = true;
  if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

foundation::Status check_public_address(const IpAddress& address) {
  const std::span<const std::uint8_t> bytes(address.bytes);
  bool blocked = false;
  if (!address.is_v6) {
    blocked = blocked_ipv4(bytes.first(4));
  } else if (std::ranges::any_of(kCarriesIpv4,
                                 [&](const Prefix& prefix) { return within(bytes, prefix); })) {
    blocked = blocked_ipv4(bytes.last(4));
  } else {
    blocked = std::ranges::any_of(kBlockedIpv6,
                                  [&](const Prefix& prefix) { return within(bytes, prefix); });
  }
  if (blocked) {
    return foundation::fail(std::string(kDestinationBlocked),
                            "public destination resolved to a non-public address");
  }
  return {};
}

}  // namespace vask::network_destination
