#include "foundation/clock.hpp"

#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

using std::chrono::system_clock;

system_clock::time_point at_nanoseconds(std::int64_t ns) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::nanoseconds(ns)));
}

TEST(ClockTest, ConvertsWholeMillisecondsAndClampsBeforeTheEpoch) {
  struct Case {
    const char* name;
    system_clock::time_point time;
    std::int64_t expected_ms;
  };
  const std::int64_t latest_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::time_point::max().time_since_epoch())
          .count();
  const Case cases[] = {
      {"epoch", at_nanoseconds(0), 0},
      {"fraction below one ms", at_nanoseconds(999'999), 0},
      {"fraction is cut, not rounded", at_nanoseconds(1'999'999), 1},
      {"seconds and ms", at_nanoseconds(1'700'000'000'123'456'789), 1'700'000'000'123},
      {"one ns before the epoch", at_nanoseconds(-1), 0},
      {"earliest representable time", system_clock::time_point::min(), 0},
      {"latest representable time", system_clock::time_point::max(), latest_ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unix_ms_i64_at(c.time), c.expected_ms);
    EXPECT_EQ(unix_ms_u64_at(c.time), static_cast<std::uint64_t>(c.expected_ms));
    EXPECT_TRUE(unix_ms_u128_at(c.time) == static_cast<UnixMillis128>(c.expected_ms));
  }
}

TEST(ClockTest, FreeFunctionsReadTheWallClock) {
  const std::int64_t before = unix_ms_i64_at(system_clock::now());
  const std::int64_t i64 = unix_time_ms_i64();
  const std::uint64_t u64 = unix_time_ms_u64();
  const UnixMillis128 u128 = unix_time_ms_u128();
  const std::int64_t after = unix_ms_i64_at(system_clock::now());

  EXPECT_GE(i64, before);
  EXPECT_LE(static_cast<std::int64_t>(u64), after);
  EXPECT_TRUE(u128 >= static_cast<UnixMillis128>(i64) && u128 <= static_cast<UnixMillis128>(after));
  const SystemClock clock;
  EXPECT_GE(clock.now_unix_ms(), i64);
}

TEST(ClockTest, ManualClockMovesOnlyWhenToldAndSaturates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  ManualClock clock(1'000);
  EXPECT_EQ(clock.now_unix_ms(), 1'000);

  clock.advance(250);
  EXPECT_EQ(clock.now_unix_ms(), 1'250);
  clock.advance(-2'000);
  EXPECT_EQ(clock.now_unix_ms(), -750);

  clock.set(kMax - 5);
  clock.advance(10);
  EXPECT_EQ(clock.now_unix_ms(), kMax);
  clock.set(kMin + 5);
  clock.advance(-10);
  EXPECT_EQ(clock.now_unix_ms(), kMin);
}

}  // namespace
}  // namespace vask::foundation
