#include "system_hardware/system_hardware_profile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

class InstalledMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("installed-memory-" + std::to_string(::getpid()));
    blocks_ = root_ / "memory";
    meminfo_ = root_ / "meminfo";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(blocks_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void add_block(int index, bool online) {
    write(blocks_ / ("memory" + std::to_string(index)) / "online", online ? "1\n" : "0\n");
  }

  std::filesystem::path root_;
  std::filesystem::path blocks_;
  std::filesystem::path meminfo_;
};

// A machine sold as "8 GB" shows ~7.6 GiB in MemTotal; its blocks (or the rounded-up total)
// put it in the 8 GiB row, not the 7 GiB one.
TEST_F(InstalledMemory, OnlineBlocksCountAndOfflineOnesDoNot) {
  write(blocks_ / "block_size_bytes", "8000000\n");  // 128 MiB
  for (int i = 0; i < 64; ++i) add_block(i, true);
  add_block(64, false);
  write(meminfo_, "MemTotal:        7969348 kB\n");
  const auto bytes = installed_memory_bytes(blocks_, meminfo_);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, 8ULL << 30);
  EXPECT_EQ(profile_for_memory(bytes).local_budgets.context_tokens, 8192U);
}

TEST_F(InstalledMemory, MemTotalRoundsUpWithoutBlocks) {
  struct Case {
    std::string meminfo;
    std::optional<std::uint64_t> bytes;
  };
  const std::vector<Case> cases = {
      {"MemFree: 1 kB\nMemTotal:        7969348 kB\n", 8ULL << 30},
      {"MemTotal: 4194304 kB\n", 4ULL << 30},
      {"MemTotal: 4194305 kB\n", 5ULL << 30},
      {"MemTotal: 0 kB\n", std::nullopt},
      {"MemTotal: lots\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meminfo);
    write(meminfo_, c.meminfo);
    EXPECT_EQ(installed_memory_bytes(blocks_, meminfo_), c.bytes);
  }
}

TEST_F(InstalledMemory, UnreadableBlockSizeFallsBackToMemTotal) {
  add_block(0, true);
  write(meminfo_, "MemTotal: 16000000 kB\n");
  EXPECT_EQ(installed_memory_bytes(blocks_, meminfo_), 16ULL << 30);
  write(blocks_ / "block_size_bytes", "zz\n");
  EXPECT_EQ(installed_memory_bytes(blocks_, meminfo_), 16ULL << 30);
  EXPECT_EQ(installed_memory_bytes(root_ / "absent", root_ / "absent-meminfo"), std::nullopt);
}

TEST(SystemHardwareProfile, InstalledMemoryIsMeasuredAgainOnlyWhenTheUsableTotalChanges) {
  InstalledMemoryReading reading;
  int measured = 0;
  std::optional<std::uint64_t> installed = 16ULL << 30;
  const auto measure = [&] {
    ++measured;
    return installed;
  };
  EXPECT_EQ(reading.installed_bytes(15ULL << 30, measure), 16ULL << 30);
  installed = 8ULL << 30;  // what a walk would give now; the usable total says nothing changed
  EXPECT_EQ(reading.installed_bytes(15ULL << 30, measure), 16ULL << 30);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(reading.installed_bytes(7ULL << 30, measure), 8ULL << 30);  // memory taken offline
  EXPECT_EQ(measured, 2);
  installed = std::nullopt;
  EXPECT_EQ(reading.installed_bytes(6ULL << 30, measure), std::nullopt);
  EXPECT_EQ(reading.installed_bytes(6ULL << 30, measure), std::nullopt);
  EXPECT_EQ(measured, 3);
}

TEST(SystemHardwareProfile, ThisMachineReportsItsMemory) {
  const auto profile = collect_system_hardware_profile();
  ASSERT_TRUE(profile.physical_memory_bytes.has_value());
  EXPECT_GT(*profile.physical_memory_bytes, 0U);
  EXPECT_NE(profile.tier, HardwareTier::unknown);
}

}  // namespace
}  // namespace vask::system_hardware
