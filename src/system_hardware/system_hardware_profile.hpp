// What the machine offers the on-device model: installed memory (online memory blocks, else
// /proc/meminfo rounded up to a GiB), whether a GPU accelerator is usable (never here: ggml runs
// on the CPU), a coarse tier and the local budgets that follow from the memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "foundation/guarded_mutex.hpp"

namespace vask::system_hardware {

enum class HardwareTier { standard, mid, high, max, unknown };

// "standard", "mid", "high", "max" or "unknown".
std::string_view hardware_tier_text(HardwareTier tier);

struct LocalBudgets {
  std::uint32_t context_tokens = 0;
  std::uint32_t tool_output_tokens = 0;
  std::uint32_t answer_output_tokens = 0;
  std::uint32_t structured_text_output_tokens = 0;
};

struct SystemHardwareProfile {
  std::optional<std::uint64_t> physical_memory_bytes;  // absent when it cannot be read
  bool acceleration_available = false;
  HardwareTier tier = HardwareTier::unknown;
  LocalBudgets local_budgets;

  // Physical memory in whole GiB (bytes >> 30); 0 when unknown.
  std::uint64_t physical_memory_gb() const;
};

// The profile for a machine with this much memory: tier unknown without a size, standard below
// 16 GiB, mid below 32, high below 64, max from 64; budgets from the context capacity the memory
// qualifies for.
SystemHardwareProfile profile_for_memory(std::optional<std::uint64_t> physical_memory_bytes);

// Installed memory: the online blocks under `memory_blocks` (memoryN/online holding 1) times its
// block_size_bytes (hex); without readable blocks, MemTotal of `meminfo` rounded up to a whole
// GiB, since the kernel reserves part of what is installed. Nothing when neither can be read.
std::optional<std::uint64_t> installed_memory_bytes(const std::filesystem::path& memory_blocks,
                                                    const std::filesystem::path& meminfo);

// The installed memory, measured again only when the kernel's usable memory total differs from
// the one it was last measured at: bringing memory online or taking it offline changes that
// total, and nothing else changes what is installed. Thread-safe.
class InstalledMemoryReading {
 public:
  using Measure = std::function<std::optional<std::uint64_t>()>;

  std::optional<std::uint64_t> installed_bytes(std::uint64_t usable_bytes, const Measure& measure);

 private:
  struct Measured {
    std::uint64_t usable_bytes = 0;
    std::optional<std::uint64_t> installed_bytes;
  };
  foundation::GuardedMutex<std::optional<Measured>> last_;
};

// This machine's profile, from its installed memory as memory_sources() gives it. With the
// kernel's files each call reads its usable memory total afresh (one system call) and walks the
// memory blocks again only when that total changed. Never fails: an unreadable memory size gives
// the "unknown" profile.
SystemHardwareProfile collect_system_hardware_profile();

}  // namespace vask::system_hardware
