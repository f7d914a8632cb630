#include "network/airgap.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vask::network::airgap {
namespace {

class AirGapTest : public ::testing::Test {
 protected:
  void TearDown() override { deactivate(); }
};

TEST_F(AirGapTest, PermitIsRefusedWhileAirGapModeIsOn) {
  activate();
  auto permit = EgressPermit::try_acquire();
  ASSERT_FALSE(permit.has_value());
  EXPECT_EQ(permit.error().code, "air_gap_mode_active");
  EXPECT_EQ(permit.error().message, "Air-Gap Mode is active. VASK blocked this outbound network operation.");
  EXPECT_EQ(ACTIVE_EGRESS.load(), 0u);
}

TEST_F(AirGapTest, ActivateWaitsForHeldPermitsToBeReleased) {
  auto permit = EgressPermit::try_acquire();
  ASSERT_TRUE(permit.has_value());

  auto activation = std::async(std::launch::async, [] { activate(); });
  EXPECT_EQ(activation.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_FALSE(EgressPermit::try_acquire().has_value());

  permit->release();
  EXPECT_EQ(activation.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ACTIVE_EGRESS.load(), 0u);
}

TEST_F(AirGapTest, MovedPermitIsReleasedExactlyOnce) {
  {
    auto first = EgressPermit::try_acquire();
    ASSERT_TRUE(first.has_value());
    EgressPermit moved = std::move(*first);
    EXPECT_EQ(ACTIVE_EGRESS.load(), 1u);
  }
  EXPECT_EQ(ACTIVE_EGRESS.load(), 0u);
}

// Many short operations race activate(): it must return, and no operation may be admitted once it
// has returned.
TEST_F(AirGapTest, ActivateRacingShortPermitsNeverHangsAndAdmitsNothingAfterwards) {
  for (int round = 0; round < 50; ++round) {
    deactivate();
    std::atomic<bool> activated{false};
    std::atomic<int> admitted_after_activate{0};
    std::atomic<bool> stop{false};
    std::vector<std::jthread> workers;
    for (int w = 0; w < 8; ++w) {
      workers.emplace_back([&] {
        while (!stop.load()) {
          auto permit = EgressPermit::try_acquire();
          if (permit.has_value() && activated.load()) admitted_after_activate.fetch_add(1);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto activation = std::async(std::launch::async, [&] {
      activate();
      activated.store(true);
    });
    ASSERT_EQ(activation.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    stop.store(true);
    workers.clear();
    EXPECT_EQ(admitted_after_activate.load(), 0) << "round " << round;
    EXPECT_EQ(ACTIVE_EGRESS.load(), 0u);
  }
}

}  // namespace
}  // namespace vask::network::airgap
