#include "execution/apple/calendar_resolution.hpp"

#include <chrono>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "execution/effects/local_effect.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::apple {
namespace {

using foundation::Json;
namespace chrono = std::chrono;

constexpr std::size_t kMaxCalendarNameBytes = 256;
constexpr std::size_t kMaxTitleBytes = 512;
constexpr std::size_t kMaxLocationBytes = 1024;
constexpr std::size_t kMaxNotesBytes = 4096;
constexpr std::uint64_t kMaxEvents = 500;
constexpr std::uint64_t kDefaultTimeoutMs = 20000;
constexpr std::uint64_t kMinTimeoutMs = 100;

constexpr std::string_view kPrivateCalendarData = "private_calendar_data";

std::unexpected<AppleCalendarError> failure(AppleCalendarErrorKind kind, std::string detail = {}) {
  return std::unexpected(AppleCalendarError{kind, std::move(detail)});
}

std::uint64_t execution_timeout_ms(const std::optional<chrono::nanoseconds>& timeout) {
  if (!timeout) return kDefaultTimeoutMs;
  if (*timeout < chrono::milliseconds(kMinTimeoutMs)) return kMinTimeoutMs;
  if (*timeout > chrono::seconds(20)) return kDefaultTimeoutMs;
  return static_cast<std::uint64_t>(chrono::duration_cast<chrono::milliseconds>(*timeout).count());
}

// "YYYY-MM-DDT00:00:00" of `day`, or nothing outside the years a local ISO text can hold.
std::optional<std::string> midnight_text(chrono::sys_days day) {
  const chrono::year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year < 1900 || year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00", year,
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::string(text);
}

struct WindowTexts {
  std::string start;
  std::string end;
};

// The window of whole local days that `window` names, counted from today at `clock` in `zone`.
CalendarResult<WindowTexts> relative_window_texts(CalendarRelativeWindow window,
                                                  const foundation::Clock& clock,
                                                  const platform::TimeZone& zone) {
  const std::int64_t now_seconds =
      chrono::floor<chrono::seconds>(chrono::milliseconds(clock.now_unix_ms())).count();
  const platform::LocalDateTime local = zone.local_at(now_seconds);
  const chrono::sys_days today{chrono::year{local.year} / chrono::month{local.month} /
                               chrono::day{local.day}};
  const chrono::sys_days monday =
      today - (chrono::weekday{today} - chrono::Monday);
  chrono::sys_days start = today;
  chrono::sys_days end = today + chrono::days(1);
  switch (window) {
    case CalendarRelativeWindow::today:
      break;
    case CalendarRelativeWindow::tomorrow:
      start = today + chrono::days(1);
      end = today + chrono::days(2);
      break;
    case CalendarRelativeWindow::this_week:
      start = monday;
      end = monday + chrono::days(7);
      break;
    case CalendarRelativeWindow::next_week:
      start = monday + chrono::days(7);
      end = monday + chrono::days(14);
      break;
  }
  std::optional<std::string> start_text = midnight_text(start);
  std::optional<std::string> end_text = midnight_text(end);
  if (!start_text || !end_text) return failure(AppleCalendarErrorKind::invalid_window);
  return WindowTexts{std::move(*start_text), std::move(*end_text)};
}

// The common tail: the record bound into arguments, their digest, and the effect descriptor.
CalendarResult<ResolvedCalendarCall> finish_resolution(
    const AppleEffectContext& context, std::string_view capability_id, std::string_view operation,
    const ResolvedAppleCalendarArguments& record,
    std::vector<effects::CanonicalResource> resources,
    std::vector<effects::EffectDestination> destinations, effects::Reversibility reversibility) {
  Json value;
  try {
    value = web::observations::write_tagged_union(record);
  } catch (...) {
    return failure(AppleCalendarErrorKind::not_serializable, "the record could not be written");
  }
  auto arguments =
      arguments::ResolvedExecutionArguments::create(capability_id, operation, std::move(value));
  if (!arguments) {
    return failure(AppleCalendarErrorKind::resolved_arguments_failed, arguments.error().message());
  }
  auto digest = arguments->digest();
  if (!digest) {
    return failure(AppleCalendarErrorKind::resolved_arguments_failed, digest.error().message());
  }
  effects::EffectDescriptorV0 effect = effects::local_no_mutation_effect(
      std::string(capability_id), std::string(operation), std::string(kPrivateCalendarData),
      std::move(*digest), context.turn_id(), context.proposed_action_id(),
      context.idempotency_key());
  effect.canonical_resources = std::move(resources);
  effect.destinations = std::move(destinations);
  effect.reversibility = reversibility;
  if (auto valid = effect.validate(); !valid) {
    return failure(AppleCalendarErrorKind::invalid_effect, valid.error().message());
  }
  return ResolvedCalendarCall{std::move(*arguments), std::move(effect)};
}

}  // namespace

CalendarResult<AppleEffectContext> AppleEffectContext::create(std::string turn_id,
                                                              std::string proposed_action_id,
                                                              std::string idempotency_key) {
  if (!is_effect_context_text(turn_id)) return std::unexpected(invalid_field("turn_id"));
  if (!is_effect_context_text(proposed_action_id)) {
    return std::unexpected(invalid_field("proposed_action_id"));
  }
  if (!is_effect_context_text(idempotency_key)) {
    return std::unexpected(invalid_field("idempotency_key"));
  }
  return AppleEffectContext(std::move(turn_id), std::move(proposed_action_id),
                            std::move(idempotency_key));
}

foundation::Result<ResolvedAppleCalendarArguments> read_resolved_calendar_arguments(
    const Json& value) {
  ResolvedAppleCalendarArguments record;
  if (auto read = web::observations::read_tagged_union(value, record); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return record;
}

CalendarResult<ResolvedCalendarCall> resolve_apple_calendar_read(
    const AppleEffectContext& context, const AppleCalendarReadRequest& request,
    const foundation::Clock& clock, const platform::TimeZone& zone) {
  auto calendar_name = optional_text("calendar_name", request.calendar_name, kMaxCalendarNameBytes);
  if (!calendar_name) return std::unexpected(std::move(calendar_name.error()));

  WindowTexts window;
  if (!request.relative_window) {
    auto start = validate_local_iso("start_local_iso", request.start_local_iso);
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = validate_local_iso("end_local_iso", request.end_local_iso);
    if (!end) return std::unexpected(std::move(end.error()));
    window = {std::move(*start), std::move(*end)};
  } else {
    if (!request.start_local_iso.empty() || !request.end_local_iso.empty()) {
      return failure(AppleCalendarErrorKind::invalid_window);
    }
    auto relative = relative_window_texts(*request.relative_window, clock, zone);
    if (!relative) return std::unexpected(std::move(relative.error()));
    window = std::move(*relative);
  }
  if (!(window.start < window.end)) return failure(AppleCalendarErrorKind::invalid_window);
  if (request.max_events < 1 || request.max_events > kMaxEvents) {
    return failure(AppleCalendarErrorKind::invalid_event_limit);
  }

  std::string identifier = calendar_resource_identifier(*calendar_name, window.start, window.end);
  ResolvedCalendarRead read{.calendar_name = std::move(*calendar_name),
                            .start_local_iso = std::move(window.start),
                            .end_local_iso = std::move(window.end),
                            .max_events = request.max_events,
                            .execution_timeout_ms = execution_timeout_ms(request.execution_timeout)};
  return finish_resolution(context, kAppleCalendarReadCapabilityId, kReadCalendarEventsOperation,
                           ResolvedAppleCalendarArguments{std::move(read)},
                           {{"apple_calendar_window", std::move(identifier), std::nullopt}}, {},
                           effects::Reversibility::no_mutation);
}

CalendarResult<ResolvedCalendarCall> resolve_apple_calendar_create(
    const AppleEffectContext& context, const AppleCalendarCreateRequest& request) {
  auto calendar_name = required_text("calendar_name", request.calendar_name, kMaxCalendarNameBytes);
  if (!calendar_name) return std::unexpected(std::move(calendar_name.error()));
  auto title = required_text("title", request.title, kMaxTitleBytes);
  if (!title) return std::unexpected(std::move(title.error()));
  auto start = validate_local_iso("start_local_iso", request.start_local_iso);
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = validate_local_iso("end_local_iso", request.end_local_iso);
  if (!end) return std::unexpected(std::move(end.error()));
  if (!(*start < *end)) return failure(AppleCalendarErrorKind::invalid_window);
  auto location = optional_text("location", request.location, kMaxLocationBytes);
  if (!location) return std::unexpected(std::move(location.error()));
  auto notes = optional_text("notes", request.notes, kMaxNotesBytes);
  if (!notes) return std::unexpected(std::move(notes.error()));

  std::string binding = event_binding(*calendar_name, *title, *start, *end, *location, *notes);
  effects::EffectDestination destination{"apple_calendar",
                                         "calendar:" + foundation::sha256_hex(*calendar_name)};
  ResolvedCalendarCreate create{.calendar_name = std::move(*calendar_name),
                                .title = std::move(*title),
                                .start_local_iso = std::move(*start),
                                .end_local_iso = std::move(*end),
                                .location = std::move(*location),
                                .notes = std::move(*notes),
                                .event_binding = std::move(binding)};
  return finish_resolution(context, kAppleCalendarCreateCapabilityId,
                           kCreateCalendarEventOperation,
                           ResolvedAppleCalendarArguments{std::move(create)}, {},
                           {std::move(destination)}, effects::Reversibility::reversible);
}

std::string calendar_resource_identifier(const std::optional<std::string>& calendar_name,
                                         std::string_view start_local_iso,
                                         std::string_view end_local_iso) {
  std::string identifier = "calendar:";
  identifier += foundation::sha256_hex(calendar_name ? std::string_view(*calendar_name) : "*");
  identifier += ":window:";
  identifier += start_local_iso;
  identifier += ':';
  identifier += end_local_iso;
  return identifier;
}

std::string event_binding(std::string_view calendar_name, std::string_view title,
                          std::string_view start_local_iso, std::string_view end_local_iso,
                          const std::optional<std::string>& location,
                          const std::optional<std::string>& notes) {
  std::string joined(calendar_name);
  for (std::string_view part :
       {title, start_local_iso, end_local_iso,
        location ? std::string_view(*location) : std::string_view(),
        notes ? std::string_view(*notes) : std::string_view()}) {
    joined.push_back('\0');
    joined += part;
  }
  return foundation::sha256_hex(joined);
}

}  // namespace vask::execution::apple
