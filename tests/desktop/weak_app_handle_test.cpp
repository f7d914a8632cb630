#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "desktop/application.hpp"

namespace vask::desktop {
namespace {

struct Marker {
  int value = 7;
};

TEST(WeakAppHandle, ReachesTheApplicationOnlyWhileItLives) {
  std::optional<WeakAppHandle> weak;
  {
    Application application;
    ASSERT_TRUE(application.handle().manage(std::make_shared<Marker>()));
    weak = application.handle().weak();
    auto locked = weak->lock();
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->state<Marker>()->value, 7);
  }
  EXPECT_FALSE(weak->lock());
}

}  // namespace
}  // namespace vask::desktop
