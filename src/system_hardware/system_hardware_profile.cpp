#include "system_hardware/system_hardware_profile.hpp"

#include <sys/sysinfo.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "context_capacity/local_context_capacity.hpp"
#include "system_hardware/memory_sources.hpp"

namespace vask::system_hardware {
namespace {

constexpr std::uint64_t kGiB = 1ULL << 30;

std::optional<std::string> first_line(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  return line;
}

// Online blocks times the block size; nothing when the folder or its block size is unreadable.
std::optional<std::uint64_t> memory_from_blocks(const std::filesystem::path& folder) {
  const auto size_text = first_line(folder / "block_size_bytes");
  if (!size_text) return std::nullopt;
  std::uint64_t block_size = 0;
  const char* text_end = size_text->data() + size_text->size();
  const auto parsed = std::from_chars(size_text->data(), text_end, block_size, 16);
  if (parsed.ec != std::errc() || block_size == 0) return std::nullopt;
  std::error_code error;
  std::uint64_t online = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->path().filename().string().starts_with("memory")) continue;
    if (first_line(it->path() / "online") == "1") ++online;
  }
  if (error || online == 0) return std::nullopt;
  return online * block_size;
}

// "MemTotal:  16314532 kB", rounded up to a whole GiB.
std::optional<std::uint64_t> memory_from_meminfo(const std::filesystem::path& meminfo) {
  std::ifstream file(meminfo);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.starts_with("MemTotal:")) continue;
    std::istringstream fields(line.substr(9));
    std::uint64_t kib = 0;
    std::string unit;
    if (!(fields >> kib >> unit) || unit != "kB" || kib == 0) return std::nullopt;
    return (kib * 1024 + kGiB - 1) / kGiB * kGiB;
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

std::optional<std::uint64_t> installed_memory_bytes(const std::filesystem::path& memory_blocks,
                                                    const std::filesystem::path& meminfo) {
  if (auto blocks = memory_from_blocks(memory_blocks)) return blocks;
  return memory_from_meminfo(meminfo);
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

std::optional<std::uint64_t> InstalledMemoryReading::installed_bytes(std::uint64_t usable_bytes,
                                                                     const Measure& measure) {
  auto guard = last_.lock();
  if (!guard) return measure();
  std::optional<Measured>& last = **guard;
  if (!last || last->usable_bytes != usable_bytes) last = Measured{usable_bytes, measure()};
  return last->installed_bytes;
}

SystemHardwareProfile collect_system_hardware_profile() {
  const MemorySources sources = memory_sources();
  const auto measure = [&sources] {
    return installed_memory_bytes(sources.memory_blocks, sources.meminfo);
  };
  // Only the kernel's own files follow its usable total; stand-in files are read on every call.
  if (sources != MemorySources{}) return profile_for_memory(measure());
  static InstalledMemoryReading reading;
  struct sysinfo usable {};
  if (::sysinfo(&usable) != 0) return profile_for_memory(measure());
  return profile_for_memory(reading.installed_bytes(
      static_cast<std::uint64_t>(usable.totalram) * usable.mem_unit, measure));
}

}  // namespace vask::system_hardware
