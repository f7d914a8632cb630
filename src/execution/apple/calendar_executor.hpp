// The native executor of "apple.calendar.read" and "apple.calendar.create" over the desktop
// calendar store: a read expands the events of the resolved window in the calendars of exactly
// the resolved title (or all), a create makes one event and reads it back before it reports.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "execution/direct/native_executor.hpp"
#include "foundation/clock.hpp"
#include "platform/calendar_store/calendar_store.hpp"
#include "platform/time_zone.hpp"

namespace vask::execution::apple {

inline constexpr std::string_view kAppleCalendarReadExecutorId =
    "apple.calendar.read.native.eventkit.v1";
inline constexpr std::string_view kAppleCalendarCreateExecutorId =
    "apple.calendar.create.native.applescript.v1";

// What the calendar executors run against.
struct AppleCalendarEnvironment {
  std::shared_ptr<platform::calendar_store::CalendarStore> store;
  std::shared_ptr<const foundation::Clock> clock;  // measures a read's time limit
  std::function<platform::TimeZone()> zone;        // asked at every call
};

// The store of the process, the system clock and the host's zone.
AppleCalendarEnvironment host_calendar_environment();

// Failures carry the code as their message too. Read codes: "apple_calendar_arguments_invalid",
// "apple_calendar_local_time_invalid", "apple_calendar_window_invalid" (not 1..126,144,000 s),
// "apple_calendar_backend_unavailable", "apple_permission_required",
// "apple_calendar_unavailable" (no calendar of exactly that title), "apple_calendar_result_invalid",
// "apple_calendar_execution_timeout". Create codes: "apple_calendar_arguments_invalid",
// "apple_automation_unavailable", "apple_automation_timeout", "apple_permission_required",
// "apple_automation_execution_failed" (no calendar of that title, a refused create, a read-back
// that differs), "apple_calendar_create_not_verified"; every failure after the create request
// went out has an unknown outcome.
class AppleCalendarExecutor final : public direct::NativeExecutor {
 public:
  AppleCalendarExecutor(std::string_view executor_id, AppleCalendarEnvironment environment)
      : executor_id_(executor_id), environment_(std::move(environment)) {}

  std::string executor_id() const override { return std::string(executor_id_); }

  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  std::string_view executor_id_;
  AppleCalendarEnvironment environment_;
};

}  // namespace vask::execution::apple
