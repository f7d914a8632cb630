#include "turns/pipeline/apple_calendar_port.hpp"

#include <gtest/gtest.h>

#include "turns/pipeline/apple_calendar_proposals.hpp"

namespace vask::turns::pipeline {
namespace {

using tool_proposals::OwnerCallContext;

TEST(AppleCalendarPortTest, CalendarRequestsResolveAndEveryOtherAppleRequestIsRefused) {
  AppleCalendarPort port;
  const OwnerCallContext context{"turn-1", "action-1", "key-1"};
  EXPECT_TRUE(port.accepts_calendar_effect_context(context));
  EXPECT_FALSE(port.accepts_calendar_effect_context({"turn-1", " ", "key-1"}));

  execution::apple::AppleCalendarReadRequest read;
  read.relative_window = execution::apple::CalendarRelativeWindow::today;
  auto resolved = port.resolve_apple_calendar_read(context, read);
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(resolved->effect.capability_id, "apple.calendar.read");
  EXPECT_EQ(resolved->arguments.value.at("kind"), "read");

  execution::apple::AppleCalendarCreateRequest create{.calendar_name = "Work",
                                                     .title = "Review",
                                                     .start_local_iso = "2026-03-04T10:00:00",
                                                     .end_local_iso = "2026-03-04T09:00:00",
                                                     .location = std::nullopt,
                                                     .notes = std::nullopt};
  auto refused = port.resolve_apple_calendar_create(context, create);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "apple_calendar_request_invalid");
  EXPECT_EQ(refused.error().message, "Apple Calendar window must end after it starts");

  EXPECT_EQ(port.resolve_apple_app_arguments({context, std::nullopt}, "apple.notes.read",
                                             foundation::Json::object())
                .error(),
            tool_proposals::OwnerRefusal::refused);
  EXPECT_EQ(port.resolve_apple_system_capability("apple.shortcuts.list",
                                                 foundation::Json::object(), context)
                .error(),
            tool_proposals::AppleSystemRefusal::unsupported_capability);
  EXPECT_EQ(port.resolve_macos_app_capability("app.macos.list", foundation::Json::object(),
                                              context)
                .error(),
            tool_proposals::MacOsAppRefusal::other);
}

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
