#include "scheduling/cron_expression.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "scheduling/schedule_records.hpp"

namespace vask::scheduling::parser {
namespace {

// Unix seconds of the instants below, computed independently with date(1).
constexpr std::int64_t k20260610_0700Z = 1781074800;   // 09:00 in Paris (summer time)
constexpr std::int64_t k20260611_0700Z = 1781161200;
constexpr std::int64_t k20260614_0700Z = 1781420400;   // a Sunday, 09:00 in Paris
constexpr std::int64_t k20260328_2300Z = 1774738800;   // midnight before the spring change
constexpr std::int64_t k20260329_0100Z = 1774746000;   // 03:00 local, where the gap ends
constexpr std::int64_t k20260330_0030Z = 1774830600;
constexpr std::int64_t k20261024_2200Z = 1792879200;   // midnight before the autumn change
constexpr std::int64_t k20261025_0030Z = 1792888200;   // the first 02:30 local
constexpr std::int64_t k20261026_0130Z = 1792978200;
constexpr std::int64_t k21001231_0800Z = 4133923200;   // 09:00 in Paris, the last year

platform::TimeZone paris() { return platform::TimeZone::named("Europe/Paris").value(); }

TEST(CronExpressionTest, NextRunInParisAcrossDayYearAndDaylightSavingEdges) {
  struct Case {
    const char* expression;
    std::int64_t after_ms;
    std::optional<std::int64_t> expected_ms;
  };
  const Case cases[] = {
      // Exactly at the match gives the next day; a millisecond before gives the match itself.
      {"0 0 9 * * * *", k20260610_0700Z * 1000, k20260611_0700Z * 1000},
      {"0 0 9 * * * *", k20260610_0700Z * 1000 - 1, k20260610_0700Z * 1000},
      // Sunday is 0, names count in any case, "?" stands for every day.
      {"0 0 9 * * 0 *", k20260610_0700Z * 1000, k20260614_0700Z * 1000},
      {"0 0 9 ? * sUn *", k20260610_0700Z * 1000, k20260614_0700Z * 1000},
      {"0 0 9 14 JUNE ? 2026", 0, k20260614_0700Z * 1000},
      // The last year's last match, then none.
      {"0 0 9 31 12 * 2100", k21001231_0800Z * 1000 - 1, k21001231_0800Z * 1000},
      {"0 0 9 31 12 * 2100", k21001231_0800Z * 1000, std::nullopt},
      {"0 0 9 * * * 2020", k20260610_0700Z * 1000, std::nullopt},
      // A skipped 02:30 fires when the gap ends; a repeated one fires once.
      {"0 30 2 * * * *", k20260328_2300Z * 1000, k20260329_0100Z * 1000},
      {"0 30 2 * * * *", k20260329_0100Z * 1000, k20260330_0030Z * 1000},
      {"0 30 2 * * * *", k20261024_2200Z * 1000, k20261025_0030Z * 1000},
      {"0 30 2 * * * *", k20261025_0030Z * 1000, k20261026_0130Z * 1000},
      // Steps over seconds and ranges.
      {"*/30 * * * * * *", k20260610_0700Z * 1000, (k20260610_0700Z + 30) * 1000},
      {"10-50/20 * * * * * *", k20260610_0700Z * 1000 + 500, (k20260610_0700Z + 10) * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " after " + std::to_string(c.after_ms));
    EXPECT_EQ(next_cron_after_ms(c.expression, c.after_ms, paris()), c.expected_ms);
  }
}

TEST(CronExpressionTest, ExpressionsOutsideTheSevenFieldFormAreRefused) {
  for (const char* expression :
       {"0 0 9 * * *", "@daily", "0 0 9 * * 8 *", "0 60 * * * * *", "0 0 9 * * * 1969",
        "0 0 24 * * * *", "0 0 9 0 * * *", "0 0 9 * 13 * *", "0 0 9 * * * 2101", "0 0 5-2 * * * *",
        "0 0 9 * octo * *", "0 0 */0 * * * *", "0 0 9, * * * *", "0 0 ? * * * *", ""}) {
    SCOPED_TRACE(expression);
    EXPECT_FALSE(is_valid_cron_expression(expression));
    EXPECT_EQ(next_cron_after_ms(expression, 0, paris()), std::nullopt);
  }
  EXPECT_TRUE(is_valid_cron_expression("0 0 12 * * MON *"));
  EXPECT_TRUE(is_valid_cron_expression("0 0 9 * sep tues,Thurs 2030-2040"));
}

TEST(ScheduleKindTest, OnlyTheExactTextsParse) {
  EXPECT_EQ(contracts::parse_schedule_kind("cron"), contracts::ScheduleKind::cron);
  EXPECT_EQ(contracts::parse_schedule_kind("interval"), contracts::ScheduleKind::interval);
  for (const char* text : {"Cron", "cron ", "", "daily"}) {
    EXPECT_EQ(contracts::parse_schedule_kind(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace vask::scheduling::parser
