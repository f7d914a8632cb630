#include "system_hardware/system_hardware_profile.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "context_capacity/local_context_capacity.hpp"

namespace vask::system_hardware {
namespace {

std::optional<std::uint64_t> memory_from_sysconf() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// "MemTotal:  16314532 kB" from /proc/meminfo.
std::optional<std::uint64_t> memory_from_proc() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (!line.starts_with("MemTotal:")) continue;
    std::istringstream fields(line.substr(9));
    std::uint64_t kib = 0;
    std::string unit;
    if (fields >> kib >> unit && unit == "kB" && kib > 0) return kib * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string_view hardware_tier_text(HardwareTier tier) {
  switch (tier) {
    case HardwareTier::standard: return "standard";
    case HardwareTier::mid: return "mid";
    case HardwareTier::high: return "high";
    case HardwareTier::max: return "max";
    case HardwareTier::unknown: break;
  }
  return "unknown";
}

std::uint64_t SystemHardwareProfile::physical_memory_gb() const {
  return physical_memory_bytes.value_or(0) >> 30;
}

SystemHardwareProfile profile_for_memory(std::optional<std::uint64_t> physical_memory_bytes) {
  SystemHardwareProfile profile;
  profile.physical_memory_bytes = physical_memory_bytes;
  const std::uint64_t gb = profile.physical_memory_gb();
  if (!physical_memory_bytes) {
    profile.tier = HardwareTier::unknown;
  } else if (gb < 16) {
    profile.tier = HardwareTier::standard;
  } else if (gb < 32) {
    profile.tier = HardwareTier::mid;
  } else if (gb < 64) {
    profile.tier = HardwareTier::high;
  } else {
    profile.tier = HardwareTier::max;
  }
  const auto capacity = context_capacity::LocalContextCapacity::resolve(
      gb, physical_memory_bytes.has_value(), std::nullopt);
  profile.local_budgets = {capacity.effective_context_tokens, capacity.default_tool_output_tokens,
                           capacity.default_answer_output_tokens,
                           capacity.default_structured_text_output_tokens};
  return profile;
}

SystemHardwareProfile collect_system_hardware_profile() {
  std::optional<std::uint64_t> memory = memory_from_sysconf();
  if (!memory) memory = memory_from_proc();
  return profile_for_memory(memory);
}

}  // namespace vask::system_hardware
