#include "execution/apple/calendar_local_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/apple/local_clock_context.hpp"
#include "calendar_fixtures.hpp"
#include "foundation/clock.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::apple {
namespace {

TEST(CalendarLocalTimeTest, WindowBoundsBecomeInstantsOnlyWhereTheyOccurOnce) {
  struct Case {
    const char* zone;
    const char* text;
    std::optional<std::int64_t> unix_seconds;
  };
  const std::vector<Case> cases = {
      {"Europe/Paris", "2026-03-04T09:30:00", 1772613000},
      {"UTC", "2026-03-04T09:30:00", 1772616600},
      // Clocks skip 02:00-03:00 in Paris on 2026-03-29 and repeat 02:00-03:00 on 2026-10-25.
      {"Europe/Paris", "2026-03-29T02:30:00", std::nullopt},
      {"Europe/Paris", "2026-10-25T02:30:00", std::nullopt},
      // Havana skips its midnight on 2026-03-08: the day starts when the skip ends, 01:00 CDT.
      {"America/Havana", "2026-03-08T00:00:00", 1772946000},
      {"America/Havana", "2026-03-08T00:30:00", std::nullopt},
      {"UTC", "2026-03-04T09:30:00.5", std::nullopt},
      {"UTC", "2026-03-04T09:30:00Z", std::nullopt},
      {"UTC", "2026-03-04 09:30:00", std::nullopt},
      {"UTC", "2026-02-29T09:30:00", std::nullopt},
  };
  for (const Case& c : cases) {
    auto seconds = local_calendar_timestamp(c.text, testing::zone(c.zone));
    if (c.unix_seconds) {
      ASSERT_TRUE(seconds) << c.zone << ' ' << c.text;
      EXPECT_EQ(*seconds, *c.unix_seconds) << c.zone << ' ' << c.text;
    } else {
      ASSERT_FALSE(seconds) << c.zone << ' ' << c.text;
      EXPECT_EQ(seconds.error(), "apple_calendar_local_time_invalid");
    }
  }
}

TEST(CalendarLocalTimeTest, InstantsAreWrittenWithTheOffsetInForceThen) {
  EXPECT_EQ(local_rfc3339_text(1772613000, testing::zone("Europe/Paris")), "2026-03-04T09:30:00+01:00");
  EXPECT_EQ(local_rfc3339_text(1775115000, testing::zone("Europe/Paris")), "2026-04-02T09:30:00+02:00");
  EXPECT_EQ(local_rfc3339_text(1772616600, testing::zone("UTC")), "2026-03-04T09:30:00+00:00");
  EXPECT_EQ(local_rfc3339_text(1772616600, testing::zone("America/St_Johns")),
            "2026-03-04T06:00:00-03:30");
}

TEST(CalendarLocalTimeTest, TheClockContextGivesDateInstantAndZoneOfTheGivenClock) {
  const foundation::ManualClock clock(1772625600250);  // 2026-03-04T12:00:00.250Z
  EXPECT_EQ(foundation::write_compact_json(apple_local_clock_context(clock, testing::zone("Asia/Tokyo"))),
            R"({"localDate":"2026-03-04","localDateTime":"2026-03-04T21:00:00.250+09:00",)"
            R"("timezone":"Asia/Tokyo"})");
  const foundation::ManualClock whole(1772668800000);  // 2026-03-05T00:00:00Z
  EXPECT_EQ(foundation::write_compact_json(
                apple_local_clock_context(whole, testing::zone("America/Los_Angeles"))),
            R"({"localDate":"2026-03-04","localDateTime":"2026-03-04T16:00:00-08:00",)"
            R"("timezone":"America/Los_Angeles"})");
}

}  // namespace
}  // namespace vask::execution::apple
