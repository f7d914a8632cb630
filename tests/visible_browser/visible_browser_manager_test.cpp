#include "visible_browser/visible_browser_manager.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "desktop/application.hpp"

namespace vask::visible_browser {
namespace {

TEST(VisibleBrowserManagerTest, NextGenerationCountsUpAndWrapsToOneNeverZero) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t from;
    std::uint64_t next;
  } cases[] = {{0, 1}, {41, 42}, {kLargest - 1, kLargest}, {kLargest, 1}};
  for (const auto& c : cases) EXPECT_EQ(next_generation(c.from), c.next) << c.from;
}

TEST(VisibleBrowserManagerTest, ClosingForAirGapWithNoBrowserIssuesANewGenerationSharedByCopies) {
  desktop::Application application;
  const VisibleBrowserManager manager;
  const VisibleBrowserManager copy = manager;
  EXPECT_TRUE(manager.generation_is_current(0));

  ASSERT_TRUE(manager.close_for_air_gap(application.handle()).has_value());
  ASSERT_TRUE(copy.close_for_air_gap(application.handle()).has_value());

  EXPECT_FALSE(copy.generation_is_current(1));
  EXPECT_TRUE(manager.generation_is_current(2));
  EXPECT_TRUE(copy.generation_is_current(2));
}

}  // namespace
}  // namespace vask::visible_browser
