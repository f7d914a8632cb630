// The open windows, each known by its label and reached through an event sink: whatever shows
// the window (a web view, a test recorder, a JSON-lines writer) receives the events sent to it.
// Sending is best effort: an event for an unknown window, or one its sink fails on, is dropped.
#pragma once

#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::desktop {

// Receives one event. Called on the thread that emits, possibly from several threads at once.
using EventSink = std::function<void(std::string_view event, const foundation::Json& payload)>;

class WindowRegistry {
 public:
  WindowRegistry() = default;
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  // Adds the window `label`. Requires: `sink` is callable.
  // Errors: "window_exists" when a window with that label is registered.
  foundation::Status add(std::string label, EventSink sink);

  // Removes the window `label`; later events for it are dropped. Unknown labels are ignored.
  void remove(std::string_view label);

  // Delivers the event to the window `label`, if it is registered. Never fails: an exception from
  // the sink is swallowed.
  void emit(std::string_view label, std::string_view event, const foundation::Json& payload) const;

  // Delivers the event to every registered window, in label order; a failing sink does not stop
  // the others.
  void emit_all(std::string_view event, const foundation::Json& payload) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, EventSink, std::less<>> sinks_;
};

}  // namespace vask::desktop
