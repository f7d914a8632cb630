// The executor's checks that run before the calendar store is reached; the store itself is
// exercised in store/calendar_store_execution_test.cpp.
#include "execution/apple/calendar_executor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar_fixtures.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple {
namespace {

const AppleCalendarExecutor kWithoutStore(
    kAppleCalendarReadExecutorId,
    {nullptr, std::make_shared<foundation::SystemClock>(), [] { return testing::zone("UTC"); }});

std::string failure_code(const foundation::Json& value) {
  arguments::ResolvedExecutionArguments arguments;
  arguments.capability_id = "apple.calendar.read";
  arguments.operation = "read_calendar_events";
  arguments.value = value;
  auto result = kWithoutStore.execute(effects::EffectDescriptorV0{}, arguments);
  EXPECT_FALSE(result);
  if (result) return "";
  EXPECT_EQ(result.error().message, result.error().code);
  EXPECT_FALSE(result.error().outcome_unknown);
  return result.error().code;
}

foundation::Json read_value(const char* start, const char* end) {
  foundation::Json value = foundation::read_json(
      R"({"kind":"read","calendar_name":null,"max_events":10,"execution_timeout_ms":1000})")
                               .value();
  value["start_local_iso"] = start;
  value["end_local_iso"] = end;
  return value;
}

TEST(CalendarExecutorTest, WindowsAreCheckedBeforeTheStoreIsReached) {
  struct Case {
    const char* start;
    const char* end;
    const char* code;
  };
  const std::vector<Case> cases = {
      // 1,460 days is the longest window; it goes on to the (missing) store.
      {"2026-01-01T00:00:00", "2029-12-31T00:00:00", "apple_calendar_backend_unavailable"},
      {"2026-01-01T00:00:00", "2029-12-31T00:00:01", "apple_calendar_window_invalid"},
      {"2026-01-01T00:00:00", "2026-01-01T00:00:00", "apple_calendar_window_invalid"},
      {"2026-01-02T00:00:00", "2026-01-01T00:00:00", "apple_calendar_window_invalid"},
      {"2026-01-01T00:00:00.5", "2026-01-02T00:00:00", "apple_calendar_local_time_invalid"},
      {"2026-01-01T00:00:00", "2026-01-02T00:00:00Z", "apple_calendar_local_time_invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_code(read_value(c.start, c.end)), c.code) << c.start << ' ' << c.end;
  }
}

TEST(CalendarExecutorTest, AnUnreadableRecordAndACreateWithoutStoreFailWithTheirCodes) {
  EXPECT_EQ(failure_code(foundation::read_json(R"({"kind":"delete"})").value()),
            "apple_calendar_arguments_invalid");
  foundation::Json extra = read_value("2026-01-01T00:00:00", "2026-01-02T00:00:00");
  extra["calendarName"] = "Work";
  EXPECT_EQ(failure_code(extra), "apple_calendar_arguments_invalid");
  EXPECT_EQ(failure_code(foundation::read_json(
                             R"({"kind":"create","calendar_name":"Work","title":"T",)"
                             R"("start_local_iso":"2026-01-01T09:00:00",)"
                             R"("end_local_iso":"2026-01-01T10:00:00","location":null,)"
                             R"("notes":null,"event_binding":"x"})")
                             .value()),
            "apple_automation_unavailable");
}

}  // namespace
}  // namespace vask::execution::apple
