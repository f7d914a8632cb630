// Time zones from the system's time-zone database, and the host's zone, looked up afresh at every
// call so that a change of the system zone reaches the next call without a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace vask::platform {

// A wall-clock date and time without zone. Fields are not checked here.
struct LocalDateTime {
  int year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Where a wall-clock time falls in a zone: once, in a gap the clocks skip, or twice.
enum class LocalTimeKind { unique, skipped, repeated };

struct LocalTimeLookup {
  LocalTimeKind kind = LocalTimeKind::unique;
  // unique: the instant; skipped: the instant the gap ends; repeated: the earlier instant.
  std::int64_t unix_seconds = 0;
};

class TimeZone {
 public:
  // The zone of that IANA name, or nothing when the database has none.
  static std::optional<TimeZone> named(std::string_view name);
  // The host's zone: the named zone of host_time_zone_name(), else the database's current zone,
  // else UTC.
  static TimeZone host();

  std::string_view name() const;
  // Seconds east of UTC in force at the instant.
  std::int64_t offset_seconds_at(std::int64_t unix_seconds) const;
  // The wall-clock time at the instant.
  LocalDateTime local_at(std::int64_t unix_seconds) const;
  // Where the wall-clock time falls. Requires: a valid date and time of day.
  LocalTimeLookup lookup(const LocalDateTime& local) const;

  friend bool operator==(const TimeZone&, const TimeZone&) = default;

 private:
  explicit TimeZone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_;  // owned by the database, which lives for the process
};

// The IANA name of the host's zone (such as "Europe/Paris"): TZ when it names one, else
// /etc/timezone, else the zone /etc/localtime links to. Nothing when none of them gives a name.
std::optional<std::string> host_time_zone_name();

}  // namespace vask::platform
