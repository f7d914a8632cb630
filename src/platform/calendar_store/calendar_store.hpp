// The desktop calendar store (Evolution Data Server, reached over the session bus through
// libecal): lists the enabled calendars, expands the events of a window in chosen calendars, and
// creates one event that it reads back before answering. One object keeps one source registry
// and one client per calendar for its whole life, so only the first call pays the connection.
//
// Thread safety: every operation may be called from several threads; the connections are made
// under one lock, the store calls themselves run outside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vask::platform::calendar_store {

// Why a store operation failed. `request_sent` is true once a create request has left for the
// store: the event may exist then, unless the store itself refused the create (`refused`).
enum class CalendarStoreFailure {
  unreachable,        // no session bus, no source registry, or a calendar that will not connect
  timeout,            // the operation's time limit ran out
  permission_denied,  // the store refused access
  no_such_calendar,   // no enabled calendar has exactly the title asked for
  refused,            // the store refused the create request
  failed,             // anything else, including a read-back that differs from what was asked
  not_verified,       // the store answered the create without a uid
};

struct CalendarStoreError {
  CalendarStoreFailure failure = CalendarStoreFailure::failed;
  bool request_sent = false;
};

template <class T>
using CalendarStoreResult = std::expected<T, CalendarStoreError>;

// An enabled calendar: its source uid and its display name.
struct CalendarSource {
  std::string uid;
  std::string title;
};

// A wall-clock time without zone: a floating time, or the midnight starting an all-day date.
struct CalendarWallTime {
  int year = 0;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;

  friend bool operator==(const CalendarWallTime&, const CalendarWallTime&) = default;
};

// An instant (a time with a zone, or UTC) or a wall-clock time for the caller's zone to place.
struct CalendarTime {
  bool is_wall_time = false;
  std::int64_t unix_seconds = 0;  // when !is_wall_time
  CalendarWallTime wall;          // when is_wall_time
};

// One occurrence of an event (recurrences are expanded into one instance each).
struct CalendarInstance {
  CalendarSource calendar;
  std::string event_uid;
  std::string title;     // "" when the event has none
  std::string location;  // "" when the event has none
  CalendarTime start;
  CalendarTime end;
};

// The event to create; start and end are wall-clock times in the zone named `zone_name`.
struct NewCalendarEvent {
  std::string calendar_title;
  std::string title;
  CalendarWallTime start;
  CalendarWallTime end;
  std::string zone_name;
  std::string location;  // "" for none
  std::string notes;     // "" for none
};

struct CalendarStoreOptions {
  // The one limit over connecting, creating and reading back an event.
  std::chrono::milliseconds create_limit{20000};
  // Test seam: runs once the create request has been answered, before the read-back.
  std::function<void()> after_create;
};

class CalendarStore {
 public:
  explicit CalendarStore(CalendarStoreOptions options = {});
  ~CalendarStore();
  CalendarStore(const CalendarStore&) = delete;
  CalendarStore& operator=(const CalendarStore&) = delete;

  // The enabled calendars, in the registry's order. Errors: unreachable.
  CalendarStoreResult<std::vector<CalendarSource>> calendars();

  // The instances overlapping [start, end) (Unix seconds) in each of `calendars`, calendar by
  // calendar, recurrences expanded. Gives up at `deadline`. Errors: unreachable, timeout,
  // permission_denied, failed.
  CalendarStoreResult<std::vector<CalendarInstance>> read_instances(
      const std::vector<CalendarSource>& calendars, std::int64_t start_unix_seconds,
      std::int64_t end_unix_seconds, std::chrono::steady_clock::time_point deadline);

  // Creates `event` in the first enabled calendar titled exactly `event.calendar_title`, reads it
  // back and compares title, start, end, location and notes; returns the new event's uid.
  // Errors: unreachable, no_such_calendar, permission_denied, refused (all before anything is
  // sent), timeout, failed, not_verified (with request_sent once the create has gone out).
  CalendarStoreResult<std::string> create_event(const NewCalendarEvent& event);

 private:
  struct Connections;
  CalendarStoreOptions options_;
  std::unique_ptr<Connections> connections_;
};

// The store of the process, made on first use.
std::shared_ptr<CalendarStore> process_calendar_store();

}  // namespace vask::platform::calendar_store
