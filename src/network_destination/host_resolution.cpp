#include "network_destination/host_resolution.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/thread_name.hpp"
#include "network_destination/destination_guard.hpp"

namespace vask::network_destination {

namespace {

foundation::Result<std::vector<IpAddress>> lookup_failed() {
  return foundation::fail(std::string(kDestinationBlocked), std::string(kResolutionFailedMessage));
}

// What the lookup thread and the waiting caller share; whichever leaves last frees it.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<foundation::Result<std::vector<IpAddress>>> answer;
};

}  // namespace

HostResolver system_host_resolver() {
  return [](const std::string& host) -> foundation::Result<std::vector<IpAddress>> {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "443", &hints, &found) != 0) return lookup_failed();
    std::vector<IpAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      IpAddress address;
      if (entry->ai_family == AF_INET) {
        const auto* socket = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        std::memcpy(address.bytes.data(), &socket->sin_addr, 4);
      } else if (entry->ai_family == AF_INET6) {
        const auto* socket = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
        address.is_v6 = true;
        std::memcpy(address.bytes.data(), &socket->sin6_addr, 16);
      } else {
        continue;
      }
      addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
  };
}

foundation::Result<std::vector<IpAddress>> resolve_with_deadline(
    const HostResolver& resolver, const std::string& host,
    std::chrono::steady_clock::time_point deadline) {
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, resolver, host] {
      foundation::set_current_thread_name("vask-dns-guard");
      auto answer = foundation::run_guarded(kDestinationBlocked, kResolutionFailedMessage,
                                            [&] { return resolver(host); });
      std::lock_guard lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->done.notify_all();
    }).detach();
  } catch (...) {
    return lookup_failed();
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->done.wait_until(lock, deadline, [&] { return pending->answer.has_value(); })) {
    return foundation::fail(std::string(kDestinationBlocked),
                            std::string(kResolutionTimedOutMessage));
  }
  return std::move(*pending->answer);
}

}  // namespace vask::network_destination
