// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus, over GDBus): one Notify call on a private
// connection of its own, answered by the server's id for the notification.
//
// Thread safety: keeps no state; calls may run at once, each blocking its thread up to its limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vask::platform::notifications {

enum class NotificationFailure {
  unavailable,  // no session bus answers, or no one owns org.freedesktop.Notifications
  refused,      // the server answered Notify with an error
  no_reply,     // no answer within the limit: the server may have shown it
};

struct DesktopNotification {
  std::string application;  // the sending application's name
  std::string summary;
  std::string body;
  std::vector<std::pair<std::string, std::string>> text_hints;  // hint name, text value
};

// Posts `notification` and returns the server's id for it. The bus and the service's owner are
// checked first (each within a second), so "unavailable" means nothing was sent.
std::expected<std::uint32_t, NotificationFailure> send_notification(
    const DesktopNotification& notification, std::chrono::milliseconds reply_limit);

}  // namespace vask::platform::notifications
