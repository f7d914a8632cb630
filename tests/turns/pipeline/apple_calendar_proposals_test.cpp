#include "turns/pipeline/apple_calendar_proposals.hpp"

#include <gtest/gtest.h>

namespace vask::turns::pipeline {
namespace {

TEST(AppleCalendarProposalsTest, AReadIsResolvedAgainstTheClockAndZoneGiven) {
  const foundation::ManualClock clock(1772625600000);  // 2026-03-04T12:00:00Z
  execution::apple::AppleCalendarReadRequest read;
  read.relative_window = execution::apple::CalendarRelativeWindow::tomorrow;
  auto resolved = resolve_apple_calendar_read({"turn-1", "action-1", "key-1"}, read, clock,
                                              platform::TimeZone::named("Pacific/Kiritimati").value());
  ASSERT_TRUE(resolved);
  // 02:00 on 2026-03-05 in Kiritimati (+14:00), so tomorrow is the 6th.
  EXPECT_EQ(resolved->arguments.value.at("start_local_iso"), "2026-03-06T00:00:00");
}

}  // namespace
}  // namespace vask::turns::pipeline
