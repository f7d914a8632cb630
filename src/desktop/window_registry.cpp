#include "desktop/window_registry.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace vask::desktop {

namespace {

void deliver(const EventSink& sink, std::string_view event, const foundation::Json& payload) {
  try {
    sink(event, payload);
  } catch (...) {
    // A window that cannot take an event loses it; the sender carries on.
  }
}

}  // namespace

foundation::Status WindowRegistry::add(std::string label, EventSink sink) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (sinks_.contains(label)) {
    return foundation::fail("window_exists", "window `" + label + "` is already registered");
  }
  sinks_.emplace(std::move(label), std::move(sink));
  return {};
}

void WindowRegistry::remove(std::string_view label) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  const auto found = sinks_.find(label);
  if (found != sinks_.end()) sinks_.erase(found);
}

// Sinks are copied out and called without the lock held, so a sink may itself emit or remove.
void WindowRegistry::emit(std::string_view label, std::string_view event,
                          const foundation::Json& payload) const {
  EventSink sink;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto found = sinks_.find(label);
    if (found == sinks_.end()) return;
    sink = found->second;
  }
  deliver(sink, event, payload);
}

void WindowRegistry::emit_all(std::string_view event, const foundation::Json& payload) const {
  std::vector<EventSink> sinks;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    sinks.reserve(sinks_.size());
    for (const auto& entry : sinks_) sinks.push_back(entry.second);
  }
  for (const EventSink& sink : sinks) deliver(sink, event, payload);
}

}  // namespace vask::desktop
