#include "execution/apple/calendar_executor.hpp"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>
#include <vector>

#include "execution/apple/calendar_local_time.hpp"
#include "execution/apple/calendar_resolution.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::apple {
namespace {

using foundation::Json;
using platform::calendar_store::CalendarInstance;
using platform::calendar_store::CalendarSource;
using platform::calendar_store::CalendarStoreError;
using platform::calendar_store::CalendarStoreFailure;
using platform::calendar_store::CalendarTime;
using platform::calendar_store::CalendarWallTime;

constexpr std::int64_t kMaxWindowSeconds = 126'144'000;

std::unexpected<direct::NativeExecutionFailure> failure(std::string_view code,
                                                        bool outcome_unknown = false) {
  return std::unexpected(
      direct::NativeExecutionFailure{std::string(code), std::string(code), outcome_unknown});
}

std::string read_failure_code(CalendarStoreFailure failure) {
  switch (failure) {
    case CalendarStoreFailure::unreachable:
      return "apple_calendar_backend_unavailable";
    case CalendarStoreFailure::timeout:
      return "apple_calendar_execution_timeout";
    case CalendarStoreFailure::permission_denied:
      return "apple_permission_required";
    default:
      return "apple_calendar_result_invalid";
  }
}

std::unexpected<direct::NativeExecutionFailure> create_failure(const CalendarStoreError& error) {
  switch (error.failure) {
    case CalendarStoreFailure::unreachable:
      return failure("apple_automation_unavailable", error.request_sent);
    case CalendarStoreFailure::timeout:
      return failure("apple_automation_timeout", error.request_sent);
    case CalendarStoreFailure::permission_denied:
      return failure("apple_permission_required", error.request_sent);
    case CalendarStoreFailure::not_verified:
      return failure("apple_calendar_create_not_verified", true);
    default:
      return failure("apple_automation_execution_failed", error.request_sent);
  }
}

// The instant of a store time; a wall-clock time (floating, or an all-day date's midnight) is
// placed in `zone`, a skipped one at the end of the skip.
std::int64_t instant_of(const CalendarTime& time, const platform::TimeZone& zone) {
  if (!time.is_wall_time) return time.unix_seconds;
  const CalendarWallTime& wall = time.wall;
  return zone.lookup({wall.year, wall.month, wall.day, wall.hour, wall.minute, wall.second})
      .unix_seconds;
}

struct PlacedInstance {
  std::int64_t start = 0;
  std::int64_t end = 0;
  const CalendarInstance* instance = nullptr;

  auto order() const {
    return std::tie(start, instance->calendar.title, instance->calendar.uid, instance->event_uid);
  }
};

class ReadLimit {
 public:
  ReadLimit(const foundation::Clock& clock, std::uint64_t limit_ms)
      : clock_(clock), started_ms_(clock.now_unix_ms()), limit_ms_(limit_ms) {}

  bool reached() const {
    const std::int64_t spent = clock_.now_unix_ms() - started_ms_;
    return spent < 0 ? limit_ms_ == 0 : static_cast<std::uint64_t>(spent) >= limit_ms_;
  }
  std::chrono::steady_clock::time_point deadline() const {
    const std::int64_t spent = std::max<std::int64_t>(0, clock_.now_unix_ms() - started_ms_);
    const std::uint64_t left =
        static_cast<std::uint64_t>(spent) >= limit_ms_ ? 0 : limit_ms_ - spent;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(left);
  }

 private:
  const foundation::Clock& clock_;
  std::int64_t started_ms_;
  std::uint64_t limit_ms_;
};

std::expected<Json, direct::NativeExecutionFailure> read_events(
    const ResolvedCalendarRead& read, const AppleCalendarEnvironment& environment) {
  const platform::TimeZone zone = environment.zone();
  auto start = local_calendar_timestamp(read.start_local_iso, zone);
  if (!start) return failure(start.error());
  auto end = local_calendar_timestamp(read.end_local_iso, zone);
  if (!end) return failure(end.error());
  const std::int64_t span = *end - *start;
  if (span < 1 || span > kMaxWindowSeconds) return failure("apple_calendar_window_invalid");

  const ReadLimit limit(*environment.clock, read.execution_timeout_ms);
  if (!environment.store) return failure("apple_calendar_backend_unavailable");
  auto calendars = environment.store->calendars();
  if (!calendars) return failure(read_failure_code(calendars.error().failure));
  if (read.calendar_name) {
    std::erase_if(*calendars, [&](const CalendarSource& calendar) {
      return calendar.title != *read.calendar_name;
    });
    if (calendars->empty()) return failure("apple_calendar_unavailable");
  }
  auto instances = environment.store->read_instances(*calendars, *start, *end, limit.deadline());
  if (!instances) return failure(read_failure_code(instances.error().failure));

  std::vector<PlacedInstance> placed;
  placed.reserve(instances->size());
  for (const CalendarInstance& instance : *instances) {
    placed.push_back({instant_of(instance.start, zone), instant_of(instance.end, zone), &instance});
  }
  std::ranges::sort(placed, [](const PlacedInstance& a, const PlacedInstance& b) {
    return a.order() < b.order();
  });
  const std::size_t total = placed.size();
  const std::size_t count = std::min<std::size_t>(read.max_events, total);
  Json events = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    if (limit.reached()) return failure("apple_calendar_execution_timeout");
    const PlacedInstance& event = placed[i];
    Json object = Json::object();
    object["calendar"] = event.instance->calendar.title;
    object["title"] = event.instance->title;
    object["startTime"] = local_rfc3339_text(event.start, zone);
    object["endTime"] = local_rfc3339_text(event.end, zone);
    object["location"] = event.instance->location;
    events.push_back(std::move(object));
  }
  if (limit.reached()) return failure("apple_calendar_execution_timeout");

  Json result = Json::object();
  result["backend"] = "eventkit";
  result["events"] = std::move(events);
  result["returnedCount"] = static_cast<std::uint64_t>(count);
  result["truncated"] = read.max_events < total;
  result["windowBinding"] = foundation::sha256_hex(
      calendar_resource_identifier(read.calendar_name, read.start_local_iso, read.end_local_iso));
  return result;
}

std::optional<CalendarWallTime> wall_time(std::string_view local_iso) {
  const std::optional<LocalIsoParts> parts = parse_local_iso_parts(local_iso);
  if (!parts) return std::nullopt;
  return CalendarWallTime{parts->year, parts->month, parts->day,
                          parts->hour, parts->minute, parts->second};
}

std::expected<Json, direct::NativeExecutionFailure> create_event(
    const ResolvedCalendarCreate& create, const AppleCalendarEnvironment& environment) {
  const std::optional<CalendarWallTime> start = wall_time(create.start_local_iso);
  const std::optional<CalendarWallTime> end = wall_time(create.end_local_iso);
  if (!start || !end) return failure("apple_calendar_arguments_invalid");
  if (!environment.store) return failure("apple_automation_unavailable");
  const platform::TimeZone zone = environment.zone();
  auto uid = environment.store->create_event({.calendar_title = create.calendar_name,
                                              .title = create.title,
                                              .start = *start,
                                              .end = *end,
                                              .zone_name = std::string(zone.name()),
                                              .location = create.location.value_or(""),
                                              .notes = create.notes.value_or("")});
  if (!uid) return create_failure(uid.error());

  Json result = Json::object();
  result["backend"] = "applescript";
  result["created"] = true;
  result["eventBinding"] = create.event_binding;
  result["calendarBinding"] = foundation::sha256_hex(create.calendar_name);
  result["nativeEventIdentifierSha256"] = foundation::sha256_hex(*uid);
  return result;
}

}  // namespace

AppleCalendarEnvironment host_calendar_environment() {
  return {platform::calendar_store::process_calendar_store(),
          std::make_shared<foundation::SystemClock>(), [] { return platform::TimeZone::host(); }};
}

std::expected<Json, direct::NativeExecutionFailure> AppleCalendarExecutor::execute(
    const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments& arguments) const {
  auto record = read_resolved_calendar_arguments(arguments.value);
  if (!record) return failure("apple_calendar_arguments_invalid");
  if (const auto* read = std::get_if<ResolvedCalendarRead>(&record->alternative)) {
    return read_events(*read, environment_);
  }
  return create_event(std::get<ResolvedCalendarCreate>(record->alternative), environment_);
}

}  // namespace vask::execution::apple
