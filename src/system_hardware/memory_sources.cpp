#include "system_hardware/memory_sources.hpp"

#include <mutex>
#include <utility>

namespace vask::system_hardware {
namespace {

std::mutex& sources_mutex() {
  static std::mutex mutex;
  return mutex;
}

MemorySources& sources_in_force() {
  static MemorySources sources;
  return sources;
}

}  // namespace

MemorySources memory_sources() {
  std::lock_guard lock(sources_mutex());
  return sources_in_force();
}

ScopedMemorySources::ScopedMemorySources(MemorySources sources) {
  std::lock_guard lock(sources_mutex());
  previous_ = std::exchange(sources_in_force(), std::move(sources));
}

ScopedMemorySources::~ScopedMemorySources() {
  std::lock_guard lock(sources_mutex());
  sources_in_force() = std::move(previous_);
}

}  // namespace vask::system_hardware
