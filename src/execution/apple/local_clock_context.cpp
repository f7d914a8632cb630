#include "execution/apple/local_clock_context.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "execution/apple/calendar_local_time.hpp"

namespace vask::execution::apple {
namespace {

foundation::Json clock_context(std::int64_t unix_ms, const platform::TimeZone& zone,
                               std::optional<std::string> zone_name) {
  const std::int64_t seconds = unix_ms >= 0 ? unix_ms / 1000 : -((-unix_ms + 999) / 1000);
  const std::int64_t milliseconds = unix_ms - seconds * 1000;
  const platform::LocalDateTime local = zone.local_at(seconds);
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", local.year, local.month, local.day);
  std::string date_time = local_rfc3339_text(seconds, zone);
  if (milliseconds != 0) {
    // The clock counts whole milliseconds, so three digits are always exact.
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(milliseconds));
    date_time.insert(19, fraction);
  }
  foundation::Json clock = foundation::Json::object();
  clock["localDate"] = date;
  clock["localDateTime"] = std::move(date_time);
  clock["timezone"] = zone_name ? foundation::Json(*zone_name) : foundation::Json(nullptr);
  return clock;
}

}  // namespace

foundation::Json apple_local_clock_context(const foundation::Clock& clock,
                                           const platform::TimeZone& zone) {
  return clock_context(clock.now_unix_ms(), zone, std::string(zone.name()));
}

foundation::Json apple_local_clock_context() {
  const foundation::SystemClock clock;
  return clock_context(clock.now_unix_ms(), platform::TimeZone::host(),
                       platform::host_time_zone_name());
}

}  // namespace vask::execution::apple
