#include "data/commands/air_gap_switch.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/store/profile/security_store.hpp"
#include "data/store/store_fixture.hpp"
#include "desktop/application.hpp"
#include "network/airgap.hpp"

namespace vask::data::commands {
namespace {

class AirGapSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_.emplace(std::move(*opened));
    ASSERT_TRUE(application_.windows().add(
        "main", [this](std::string_view event, const foundation::Json& payload) {
          if (event != kAirGapModeChangedEvent) return;
          std::lock_guard lock(events_mutex_);
          announced_.push_back(payload.at("airGapMode").get<bool>());
        }));
  }
  void TearDown() override { network::airgap::deactivate(); }

  AirGapSwitchOutcome flip(const std::string& operation_id, bool enabled) {
    return switch_air_gap_mode(*store_, browser_, application_.handle(), {operation_id, enabled});
  }

  bool stored_setting() {
    auto status = store::get_enterprise_security_status(*store_);
    EXPECT_TRUE(status.has_value());
    return status && status->air_gap_mode;
  }

  // The settings the window was told of, in order.
  std::vector<bool> announced() {
    std::lock_guard lock(events_mutex_);
    return announced_;
  }

  std::mutex events_mutex_;
  std::vector<bool> announced_;
  store::store_test::StoreRoot root_;
  std::optional<store::DataStore> store_;
  visible_browser::VisibleBrowserManager browser_;
  desktop::Application application_;
};

TEST_F(AirGapSwitchTest, OnRaisesTheFlagAndIssuesABrowserGenerationOffLowersIt) {
  const AirGapSwitchOutcome on = flip("op-on", true);
  ASSERT_TRUE(on.result.has_value()) << on.result.error().text();
  EXPECT_TRUE(on.result->value.air_gap_mode);
  EXPECT_TRUE(network::airgap::air_gap_mode_active());
  EXPECT_TRUE(browser_.generation_is_current(1));

  const AirGapSwitchOutcome off = flip("op-off", false);
  ASSERT_TRUE(off.result.has_value()) << off.result.error().text();
  EXPECT_FALSE(network::airgap::air_gap_mode_active());
  EXPECT_TRUE(browser_.generation_is_current(1));
  EXPECT_EQ(announced(), (std::vector<bool>{true, false}));
}

TEST_F(AirGapSwitchTest, AReplayedOffAfterANewerOnKeepsTheFlagWithTheSetting) {
  ASSERT_TRUE(flip("op-on", true).result.has_value());
  ASSERT_TRUE(flip("op-off", false).result.has_value());
  ASSERT_TRUE(flip("op-on-again", true).result.has_value());

  const AirGapSwitchOutcome replayed = flip("op-off", false);
  ASSERT_TRUE(replayed.result.has_value());
  EXPECT_TRUE(replayed.result->receipt.replayed);
  EXPECT_FALSE(replayed.result->value.air_gap_mode);
  ASSERT_TRUE(replayed.stored.has_value());
  EXPECT_TRUE(replayed.stored->air_gap_mode);
  EXPECT_TRUE(network::airgap::air_gap_mode_active());
}

TEST_F(AirGapSwitchTest, ARefusedWriteLeavesTheFlagFollowingTheStoredSetting) {
  // The same operation id with the other flag is refused by the journal.
  ASSERT_TRUE(flip("op-1", false).result.has_value());
  const AirGapSwitchOutcome refused_on = flip("op-1", true);
  ASSERT_FALSE(refused_on.result.has_value());
  EXPECT_EQ(refused_on.result.error().code, kDataOperationConflict);
  EXPECT_FALSE(network::airgap::air_gap_mode_active());

  ASSERT_TRUE(flip("op-2", true).result.has_value());
  const AirGapSwitchOutcome refused_off = flip("op-2", false);
  ASSERT_FALSE(refused_off.result.has_value());
  EXPECT_TRUE(network::airgap::air_gap_mode_active());
}

TEST_F(AirGapSwitchTest, OverlappingSwitchesAlwaysEndWithTheFlagEqualToTheSetting) {
  for (int round = 0; round < 10; ++round) {
    std::vector<std::jthread> switches;
    for (int i = 0; i < 16; ++i) {
      switches.emplace_back([this, round, i] {
        const std::string operation_id = "op-" + std::to_string(round) + "-" + std::to_string(i);
        static_cast<void>(flip(operation_id, i % 2 == 0));
      });
    }
    switches.clear();
    EXPECT_EQ(network::airgap::air_gap_mode_active(), stored_setting()) << "round " << round;
    // The windows saw the switches in the order they ran: the last one they heard of stands.
    ASSERT_FALSE(announced().empty());
    EXPECT_EQ(announced().back(), stored_setting()) << "round " << round;
  }
}

}  // namespace
}  // namespace vask::data::commands
