// Looking a host name up for the destination guard: on a thread of its own, so that a lookup
// that hangs costs the caller no more than its time limit.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "network_destination/ip_address.hpp"

namespace vask::network_destination {

// Answers the addresses of a host name. It may block; it runs on a thread of its own and may be
// left running after the caller stopped waiting, so it must own everything it uses.
using HostResolver = std::function<foundation::Result<std::vector<IpAddress>>(const std::string&)>;

// The system's resolver (getaddrinfo, TCP, both families).
HostResolver system_host_resolver();

// `resolver` asked for `host` on a new thread, waited for until `deadline`.
// Errors: "destination_blocked" when the lookup fails ("public destination resolution failed") or
// the deadline passes first ("public destination resolution timed out").
foundation::Result<std::vector<IpAddress>> resolve_with_deadline(
    const HostResolver& resolver, const std::string& host,
    std::chrono::steady_clock::time_point deadline);

}  // namespace vask::network_destination
