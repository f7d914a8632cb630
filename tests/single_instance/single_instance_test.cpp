#include "single_instance/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace vask::single_instance {
namespace {

bool wait_until(const std::atomic<int>& counter, int value) {
  for (int i = 0; i < 500 && counter.load() < value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return counter.load() >= value;
}

TEST(SingleInstanceTest, SecondClaimHandsItsActivationToTheFirst) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  std::atomic<int> activations{0};

  auto first = claim_single_instance(runtime, [&] { activations.fetch_add(1); });
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(*first));

  for (int i = 1; i <= 2; ++i) {
    auto later = claim_single_instance(runtime, [] {});
    ASSERT_TRUE(later.has_value()) << later.error().message;
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*later));
    EXPECT_TRUE(wait_until(activations, i));
  }

  struct stat info {};
  ASSERT_EQ(::stat(runtime.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SingleInstanceTest, ReleasedClaimCanBeTakenAgainOverStaleFiles) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  {
    auto first = claim_single_instance(runtime, [] {});
    ASSERT_TRUE(first.has_value());
  }
  // A crashed instance leaves both files behind; neither keeps a new instance out.
  std::ofstream(runtime / kLockFileName) << "stale";
  std::ofstream(runtime / kSocketFileName) << "stale";
  auto again = claim_single_instance(runtime, [] {});
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(*again));
}

TEST(SingleInstanceTest, RuntimeFolderOpenToOthersIsRefused) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
  auto claim = claim_single_instance(runtime, [] {});
  ASSERT_FALSE(claim.has_value());
  EXPECT_EQ(claim.error().code, "single_instance_unavailable");
}

}  // namespace
}  // namespace vask::single_instance
