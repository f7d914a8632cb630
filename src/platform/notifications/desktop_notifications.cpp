#include "platform/notifications/desktop_notifications.hpp"

#include <gio/gio.h>

#include <string_view>

#include "platform/session_bus.hpp"

namespace vask::platform::notifications {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr int kCheckLimitMs = 1000;

bool service_has_owner(GDBusConnection* bus) {
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCheckLimitMs,
      nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

}  // namespace

std::expected<std::uint32_t, NotificationFailure> send_notification(
    const DesktopNotification& notification, std::chrono::milliseconds reply_limit) {
  const GObjectPtr<GDBusConnection> bus = connect_session_bus();
  if (bus == nullptr || !service_has_owner(bus.get())) {
    return std::unexpected(NotificationFailure::unavailable);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : notification.text_hints) {
    g_variant_builder_add(&hints, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  const char* const no_actions[] = {nullptr};
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kService, "/org/freedesktop/Notifications", kService, "Notify",
      g_variant_new("(susss^asa{sv}i)", notification.application.c_str(), 0u, "",
                    notification.summary.c_str(), notification.body.c_str(), no_actions, &hints,
                    -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      static_cast<int>(reply_limit.count()), nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (reply == nullptr) {
    const bool timed_out =
        error != nullptr && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    return std::unexpected(timed_out ? NotificationFailure::no_reply : NotificationFailure::refused);
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

}  // namespace vask::platform::notifications
