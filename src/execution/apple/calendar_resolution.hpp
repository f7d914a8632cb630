// Calendar requests resolved into digest-bound execution arguments and an effect descriptor,
// before anything touches a calendar. Relative windows are fixed here against the clock and zone
// given, so a later execution or a replay reads the same window; the same request resolved twice
// at the same moment gives byte-identical arguments and descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "execution/apple/calendar_error.hpp"
#include "execution/apple/calendar_requests.hpp"
#include "execution/apple/calendar_text_rules.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/web/observations/tagged_union_json.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"
#include "platform/time_zone.hpp"

namespace vask::execution::apple {

inline constexpr std::string_view kAppleCalendarReadCapabilityId = "apple.calendar.read";
inline constexpr std::string_view kAppleCalendarCreateCapabilityId = "apple.calendar.create";
inline constexpr std::string_view kReadCalendarEventsOperation = "read_calendar_events";
inline constexpr std::string_view kCreateCalendarEventOperation = "create_calendar_event";

// The turn binding of one calendar call; the three texts are kept unchanged.
class AppleEffectContext {
 public:
  // Each text at most 512 bytes, not blank, without control characters; checked in order.
  // Errors: invalid field "turn_id", "proposed_action_id" or "idempotency_key".
  static CalendarResult<AppleEffectContext> create(std::string turn_id,
                                                   std::string proposed_action_id,
                                                   std::string idempotency_key);

  const std::string& turn_id() const { return turn_id_; }
  const std::string& proposed_action_id() const { return proposed_action_id_; }
  const std::string& idempotency_key() const { return idempotency_key_; }

 private:
  AppleEffectContext(std::string turn_id, std::string proposed_action_id,
                     std::string idempotency_key)
      : turn_id_(std::move(turn_id)),
        proposed_action_id_(std::move(proposed_action_id)),
        idempotency_key_(std::move(idempotency_key)) {}

  std::string turn_id_;
  std::string proposed_action_id_;
  std::string idempotency_key_;
};

// The resolved window of a read: absolute local texts, the limit and the time budget.
struct ResolvedCalendarRead {
  static constexpr std::string_view tag = "read";
  std::optional<std::string> calendar_name;  // nothing: all calendars
  std::string start_local_iso;
  std::string end_local_iso;  // exclusive
  std::uint64_t max_events = 0;
  std::uint64_t execution_timeout_ms = 0;

  friend bool operator==(const ResolvedCalendarRead&, const ResolvedCalendarRead&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedCalendarRead;
    return closed_record("ResolvedCalendarRead", optional(&T::calendar_name, "calendar_name"),
                         required(&T::start_local_iso, "start_local_iso"),
                         required(&T::end_local_iso, "end_local_iso"),
                         required(&T::max_events, "max_events"),
                         required(&T::execution_timeout_ms, "execution_timeout_ms"));
  }
};

// The one event a create makes, with the binding of its six values.
struct ResolvedCalendarCreate {
  static constexpr std::string_view tag = "create";
  std::string calendar_name;
  std::string title;
  std::string start_local_iso;
  std::string end_local_iso;
  std::optional<std::string> location;
  std::optional<std::string> notes;
  std::string event_binding;

  friend bool operator==(const ResolvedCalendarCreate&, const ResolvedCalendarCreate&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedCalendarCreate;
    return closed_record("ResolvedCalendarCreate", required(&T::calendar_name, "calendar_name"),
                         required(&T::title, "title"),
                         required(&T::start_local_iso, "start_local_iso"),
                         required(&T::end_local_iso, "end_local_iso"),
                         optional(&T::location, "location"), optional(&T::notes, "notes"),
                         required(&T::event_binding, "event_binding"));
  }
};

// The `value` of a calendar call's resolved arguments: "kind" first, then the variant's keys;
// keys not listed for the variant are refused on reading.
struct ResolvedAppleCalendarArguments {
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view union_name = "ResolvedAppleCalendarArguments";
  std::variant<ResolvedCalendarRead, ResolvedCalendarCreate> alternative;
};

// The record read from a resolved arguments `value`. Errors: the record reader's.
foundation::Result<ResolvedAppleCalendarArguments> read_resolved_calendar_arguments(
    const foundation::Json& value);

struct ResolvedCalendarCall {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

// Resolves a read. A relative window is taken from today's date at `clock`'s instant in `zone`.
// Errors, in order: invalid field "calendar_name"; invalid field "start_local_iso" or
// "end_local_iso"; invalid window (explicit texts beside a relative window, or an end not after
// the start); invalid event limit (outside 1..500); then the binding's errors.
CalendarResult<ResolvedCalendarCall> resolve_apple_calendar_read(
    const AppleEffectContext& context, const AppleCalendarReadRequest& request,
    const foundation::Clock& clock, const platform::TimeZone& zone);

// Resolves a create. Errors, in order: invalid field "calendar_name", "title", "start_local_iso",
// "end_local_iso"; invalid window; invalid field "location", "notes"; then the binding's errors.
CalendarResult<ResolvedCalendarCall> resolve_apple_calendar_create(
    const AppleEffectContext& context, const AppleCalendarCreateRequest& request);

// "calendar:" + hex + ":window:" + start + ":" + end, where hex is the SHA-256 of the calendar
// name, or of "*" for all calendars.
std::string calendar_resource_identifier(const std::optional<std::string>& calendar_name,
                                         std::string_view start_local_iso,
                                         std::string_view end_local_iso);

// The SHA-256 of the six values joined with NUL bytes; an absent location or notes counts as "".
std::string event_binding(std::string_view calendar_name, std::string_view title,
                          std::string_view start_local_iso, std::string_view end_local_iso,
                          const std::optional<std::string>& location,
                          const std::optional<std::string>& notes);

}  // namespace vask::execution::apple
