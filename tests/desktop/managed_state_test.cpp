#include "desktop/managed_state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vask::desktop {
namespace {

struct ScheduleManager {
  std::string name;
};
struct ChannelManager {
  std::string name;
};

TEST(ManagedState, RegisteringATypeTwiceIsRefusedAndTheFirstStays) {
  ManagedState state;
  ASSERT_TRUE(state.manage(std::make_shared<ScheduleManager>(ScheduleManager{"first"})));

  const foundation::Status again =
      state.manage(std::make_shared<ScheduleManager>(ScheduleManager{"second"}));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, "state_already_managed");
  EXPECT_EQ(state.get<ScheduleManager>()->name, "first");
}

TEST(ManagedState, LookupIsByTypeAndSharesTheRegisteredObject) {
  ManagedState state;
  EXPECT_EQ(state.get<ChannelManager>(), nullptr);

  auto channels = std::make_shared<ChannelManager>(ChannelManager{"channels"});
  ASSERT_TRUE(state.manage(channels));
  EXPECT_EQ(state.get<ChannelManager>(), channels);
  EXPECT_EQ(state.get<ScheduleManager>(), nullptr);

  const foundation::Status empty = state.manage(std::shared_ptr<ScheduleManager>());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().code, "state_missing");
  EXPECT_EQ(state.get<ScheduleManager>(), nullptr);
}

}  // namespace
}  // namespace vask::desktop
