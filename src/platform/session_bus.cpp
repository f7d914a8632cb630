#include "platform/session_bus.hpp"

#include <cstdlib>

namespace vask::platform {

GObjectPtr<GDBusConnection> connect_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return nullptr;
  GError* raw_error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  return GObjectPtr<GDBusConnection>(connection);
}

}  // namespace vask::platform
