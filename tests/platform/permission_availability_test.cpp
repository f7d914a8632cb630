#include "platform/permission_availability.hpp"

#include <gtest/gtest.h>

namespace vask::platform {
namespace {

TEST(PermissionAvailabilityTest, EveryPermissionButAccessibilityIsAvailable) {
  const std::map<std::string, bool> availability = preflight_permission_availability();
  ASSERT_EQ(availability.size(), 11u);
  for (const auto& [name, available] : availability) {
    EXPECT_EQ(available, name != "macos.accessibility") << name;
  }
  EXPECT_TRUE(availability.at("macos.automation.calendar"));
  EXPECT_TRUE(availability.at("macos.files_and_folders"));
}

}  // namespace
}  // namespace vask::platform
