// The files collect_system_hardware_profile reads installed memory from: the kernel's, unless a
// ScopedMemorySources stands others in for them, so that a test can run the whole on-device path
// (worker context, selection budgets) as a machine of any memory size would.
#pragma once

#include <filesystem>

namespace vask::system_hardware {

struct MemorySources {
  std::filesystem::path memory_blocks = "/sys/devices/system/memory";
  std::filesystem::path meminfo = "/proc/meminfo";

  friend bool operator==(const MemorySources&, const MemorySources&) = default;
};

// The sources in force: the innermost live ScopedMemorySources', else the kernel's.
MemorySources memory_sources();

// Puts `sources` in force for every thread while it lives, then restores the previous ones.
// Scopes must end in the reverse order of their start.
class ScopedMemorySources {
 public:
  explicit ScopedMemorySources(MemorySources sources);
  ~ScopedMemorySources();
  ScopedMemorySources(const ScopedMemorySources&) = delete;
  ScopedMemorySources& operator=(const ScopedMemorySources&) = delete;

 private:
  MemorySources previous_;
};

}  // namespace vask::system_hardware
