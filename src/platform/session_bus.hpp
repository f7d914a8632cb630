// A private connection to the session bus that DBUS_SESSION_BUS_ADDRESS names, for the stand-ins
// that talk to desktop services over GDBus. Never a bus started on demand, which could launch
// one of its own. Only files compiled with GIO's headers include this.
#pragma once

#include <gio/gio.h>

#include "platform/glib_handles.hpp"

namespace vask::platform {

// The connection, or null when no bus is named or it does not answer.
GObjectPtr<GDBusConnection> connect_session_bus();

}  // namespace vask::platform
