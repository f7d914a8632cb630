#include "system_hardware/system_hardware_profile.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vask::system_hardware {
namespace {

TEST(SystemHardwareProfile, TierAndBudgetsFollowMemory) {
  constexpr std::uint64_t kGiB = 1ULL << 30;
  struct Case {
    std::optional<std::uint64_t> bytes;
    HardwareTier tier;
    std::uint64_t gb;
    std::uint32_t context;
  };
  const std::vector<Case> cases = {
      {std::nullopt, HardwareTier::unknown, 0, 4096},
      {8 * kGiB - 1, HardwareTier::standard, 7, 4096},
      {8 * kGiB, HardwareTier::standard, 8, 8192},
      {16 * kGiB, HardwareTier::mid, 16, 32768},
      {32 * kGiB, HardwareTier::high, 32, 32768},
      {64 * kGiB, HardwareTier::max, 64, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gb);
    const auto profile = profile_for_memory(c.bytes);
    EXPECT_EQ(profile.tier, c.tier);
    EXPECT_EQ(profile.physical_memory_gb(), c.gb);
    EXPECT_EQ(profile.local_budgets.context_tokens, c.context);
    EXPECT_FALSE(profile.acceleration_available);
  }
  EXPECT_EQ(hardware_tier_text(HardwareTier::max), "max");
}

TEST(SystemHardwareProfile, ThisMachineReportsItsMemory) {
  const auto profile = collect_system_hardware_profile();
  ASSERT_TRUE(profile.physical_memory_bytes.has_value());
  EXPECT_GT(*profile.physical_memory_bytes, 0U);
  EXPECT_NE(profile.tier, HardwareTier::unknown);
}

}  // namespace
}  // namespace vask::system_hardware
