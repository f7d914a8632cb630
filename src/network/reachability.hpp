// Whether the network is usable now, answered from the kernel's routing table without sending
// any traffic (a lookup would itself be egress, which air-gap mode forbids).
#pragma once

#include <filesystem>

namespace vask::network::reachability {

// True when an IPv4 or IPv6 default route leaves through an interface that is up and not the
// loopback. False when the routing table cannot be read. Blocks only for a few small file reads.
bool native_network_available();

// The same check against a copy of /proc and /sys laid out under `system_root` (tests).
bool network_available_under(const std::filesystem::path& system_root);

}  // namespace vask::network::reachability
