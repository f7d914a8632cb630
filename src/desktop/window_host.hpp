// What shows the application's main window and runs the program's loop until the user closes the
// window or the process is asked to stop. The program entry is given a host; tests and the
// command driver run without one.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "desktop/application.hpp"
#include "desktop/native_dialogs.hpp"
#include "desktop/window_registry.hpp"
#include "foundation/error.hpp"

namespace vask::desktop {

// Error code of a host that cannot reach a display.
inline constexpr std::string_view kDisplayUnavailable = "display_unavailable";

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // The event sink of the main window, given to the application before the window opens.
  virtual EventSink event_sink() = 0;

  // The native open panels, shown over the main window. Given to the application as its
  // NativeDialogs before the window opens; a panel asked for when the loop is not running fails
  // with kNativeDialogUnavailable.
  virtual std::shared_ptr<NativeDialogs> dialogs() = 0;

  // Shows and raises the main window. Callable from any thread, before or during run().
  virtual void present() = 0;

  // Opens the main window bound to `application` as the window `label` and runs the loop on the
  // calling thread until the window is closed (returns 0) or SIGINT/SIGTERM arrives (returns the
  // signal number). Requires: the thread that made the host; called once.
  virtual int run(Application& application, std::string_view label) = 0;
};

// Makes the host on the calling thread. Error kDisplayUnavailable when there is no display.
using WindowHostFactory = std::function<foundation::Result<std::unique_ptr<WindowHost>>()>;

}  // namespace vask::desktop
