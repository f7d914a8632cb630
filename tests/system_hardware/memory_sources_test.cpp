#include "system_hardware/memory_sources.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "system_hardware/system_hardware_profile.hpp"

namespace vask::system_hardware {
namespace {

TEST(MemorySources, AScopeStandsInForTheKernelFilesAndRestoresThem) {
  test_support::TempDir folder;
  std::ofstream(folder.path() / "meminfo-4") << "MemTotal: 4194304 kB\n";
  std::ofstream(folder.path() / "meminfo-16") << "MemTotal: 16314532 kB\n";
  const auto machine = collect_system_hardware_profile().physical_memory_bytes;
  {
    const ScopedMemorySources four({folder.path() / "none", folder.path() / "meminfo-4"});
    EXPECT_EQ(collect_system_hardware_profile().physical_memory_gb(), 4U);
    {
      const ScopedMemorySources sixteen({folder.path() / "none", folder.path() / "meminfo-16"});
      EXPECT_EQ(collect_system_hardware_profile().tier, HardwareTier::mid);
      const ScopedMemorySources unreadable({folder.path() / "none", folder.path() / "none"});
      EXPECT_EQ(collect_system_hardware_profile().tier, HardwareTier::unknown);
    }
    EXPECT_EQ(collect_system_hardware_profile().physical_memory_gb(), 4U);
  }
  EXPECT_EQ(memory_sources().meminfo, "/proc/meminfo");
  EXPECT_EQ(collect_system_hardware_profile().physical_memory_bytes, machine);
}

}  // namespace
}  // namespace vask::system_hardware
