#include "execution/apple/calendar_local_time.hpp"

#include <cstdio>
#include <cstdlib>

#include "execution/apple/calendar_text_rules.hpp"

namespace vask::execution::apple {
namespace {

bool has_local_iso_shape(std::string_view text) {
  return text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
         text[13] == ':' && text[16] == ':';
}

}  // namespace

std::expected<std::int64_t, std::string_view> local_calendar_timestamp(
    std::string_view text, const platform::TimeZone& zone) {
  const std::optional<LocalIsoParts> parts =
      has_local_iso_shape(text) ? parse_local_iso_parts(text) : std::nullopt;
  if (!parts) return std::unexpected(kCalendarLocalTimeInvalid);
  const platform::LocalDateTime local{parts->year, parts->month, parts->day,
                                      parts->hour, parts->minute, parts->second};
  const platform::LocalTimeLookup found = zone.lookup(local);
  const bool midnight = parts->hour == 0 && parts->minute == 0 && parts->second == 0;
  if (found.kind == platform::LocalTimeKind::unique ||
      (found.kind == platform::LocalTimeKind::skipped && midnight)) {
    return found.unix_seconds;
  }
  return std::unexpected(kCalendarLocalTimeInvalid);
}

std::string local_rfc3339_text(std::int64_t unix_seconds, const platform::TimeZone& zone) {
  const platform::LocalDateTime local = zone.local_at(unix_seconds);
  const std::int64_t offset_minutes = zone.offset_seconds_at(unix_seconds) / 60;
  const std::int64_t magnitude = std::llabs(offset_minutes);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u%c%02lld:%02lld", local.year,
                local.month, local.day, local.hour, local.minute, local.second,
                offset_minutes < 0 ? '-' : '+', static_cast<long long>(magnitude / 60),
                static_cast<long long>(magnitude % 60));
  return text;
}

}  // namespace vask::execution::apple
