#include "data/workflow_store/routine_rules.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "foundation/clock.hpp"
#include "foundation/unicode_text.hpp"
#include "scheduling/cron_expression.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace contracts = workflow::contracts;
using Done = std::expected<void, NativeDataError>;

constexpr std::int64_t kMinimumIntervalMs = 60'000;
constexpr std::size_t kDestinationMaxBytes = 8192;
constexpr std::size_t kTimezoneMaxBytes = 80;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kMax : kMin;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? kMax : kMin;
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) == (b < 0) ? kMax : kMin;
}

Done routine_invalid(std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make("workflow_routine_invalid", diagnostic));
}

Done validate_schedule_bounds(const contracts::RoutineSchedule& schedule) {
  if (const auto* once = std::get_if<contracts::OnceSchedule>(&schedule)) {
    if (once->run_at_ms < 0) return routine_invalid("one-time schedule is outside the supported clock range");
  } else if (const auto* interval = std::get_if<contracts::FixedIntervalSchedule>(&schedule)) {
    if (interval->first_run_at_ms < 0 || interval->interval_ms < kMinimumIntervalMs) {
      return routine_invalid("fixed interval schedule is outside the supported bounds");
    }
  } else {
    const auto& cron = std::get<contracts::CronSchedule>(schedule);
    if (!scheduling::parser::next_cron_after_ms(cron.expression, foundation::unix_time_ms_i64())) {
      return routine_invalid("cron schedule has no future occurrence");
    }
  }
  return {};
}

Done validate_watchdog(const contracts::WatchdogCondition& watchdog) {
  const std::string_view metric = foundation::trim_white_space(watchdog.metric);
  const bool metric_ok = !metric.empty() && metric.size() <= kOpaqueIdentifierMaxBytes &&
                         !has_control_character(metric);
  const bool threshold_ok = std::isfinite(watchdog.threshold) && watchdog.threshold > 0;
  if (metric_ok && threshold_ok) return {};
  return std::unexpected(NativeDataError::make(
      "workflow_watchdog_invalid", "watchdog condition is outside the bounded numeric contract"));
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

Done validate_opaque(std::string_view value, std::size_t max_bytes, std::string_view field) {
  bool valid = !value.empty() && value.size() <= max_bytes;
  for (char c : value) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '/' || c == ':' || c == '_');
  }
  if (valid) return {};
  return std::unexpected(NativeDataError::field("workflow_field_invalid", "workflow", field,
                                                "value is not a bounded opaque identifier"));
}

Done validate_routine(const CreateRoutineSpec& spec, const RoutineExecutionContext& context) {
  if (!spec.routine_id.starts_with("routine_")) {
    return routine_invalid("routine id must use the routine namespace");
  }
  if (auto id = validate_opaque(spec.routine_id, kOpaqueIdentifierMaxBytes, "routine_id"); !id) {
    return id;
  }
  if (spec.missed_run_cap < 1 || spec.missed_run_cap > 12) {
    return routine_invalid("missed run cap is outside the bounded contract");
  }
  if (auto bounds = validate_schedule_bounds(spec.schedule); !bounds) return bounds;
  for (const std::string& connection_id : spec.required_connection_ids) {
    if (auto id = validate_opaque(connection_id, kOpaqueIdentifierMaxBytes,
                                  "required_connection_id");
        !id) {
      return id;
    }
  }
  for (const std::string& destination : spec.controlled_destination_ids) {
    if (destination.empty() || destination.size() > kDestinationMaxBytes ||
        has_control_character(destination)) {
      return routine_invalid("controlled destination binding is invalid");
    }
  }
  if (spec.watchdog_condition) {
    if (auto watchdog = validate_watchdog(*spec.watchdog_condition); !watchdog) return watchdog;
  }
  if (context.snapshot.turn_id != context.envelope.decision.turn_id ||
      context.snapshot.user_prompt != context.envelope.original_user_request) {
    return routine_invalid("routine execution context is not turn-bound");
  }
  return {};
}

Done validate_schedule_timezone(std::string_view timezone) {
  const std::string_view trimmed = foundation::trim_white_space(timezone);
  auto refuse = [] {
    return Done(std::unexpected(NativeDataError::make(
        "schedule_timezone_invalid",
        "schedule timezone must be a bounded IANA timezone identifier")));
  };
  if (trimmed.empty() || trimmed.size() > kTimezoneMaxBytes || has_control_character(trimmed)) {
    return refuse();
  }
  if (trimmed == "UTC") return {};
  const auto slash = trimmed.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash == trimmed.size() - 1) {
    return refuse();
  }
  for (char c : trimmed) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '+' || c == '-' || c == '/' || c == '_')) {
      return refuse();
    }
  }
  return {};
}

Done validate_occurrence_rebind(const contracts::CompiledWorkflowGraph& saved,
                                const contracts::CompiledWorkflowGraph& rebound) {
  auto conflict = [](std::string_view diagnostic) {
    return Done(
        std::unexpected(NativeDataError::make("workflow_definition_conflict", diagnostic)));
  };
  contracts::CompiledWorkflowGraph copy = saved;
  copy.origin_turn_id = rebound.origin_turn_id;
  copy.decision_digest = rebound.decision_digest;
  if (copy.steps.size() != rebound.steps.size()) {
    return conflict("routine graph structure changed during occurrence binding");
  }
  for (std::size_t i = 0; i < copy.steps.size(); ++i) {
    if (copy.steps[i].index() != rebound.steps[i].index()) {
      return conflict("routine step kind changed during occurrence binding");
    }
    if (auto* effect = std::get_if<contracts::CompiledEffectStep>(&copy.steps[i])) {
      const auto& bound = std::get<contracts::CompiledEffectStep>(rebound.steps[i]).effect;
      effect->effect.origin_turn_id = bound.origin_turn_id;
      effect->effect.proposed_action_id = bound.proposed_action_id;
      effect->effect.idempotency_key = bound.idempotency_key;
    }
  }
  if (!(copy == rebound)) {
    return conflict("routine occurrence changed a concrete workflow binding");
  }
  return {};
}

std::expected<std::int64_t, NativeDataError> first_run(
    const contracts::RoutineSchedule& schedule, std::int64_t now_ms) {
  if (const auto* once = std::get_if<contracts::OnceSchedule>(&schedule)) return once->run_at_ms;
  if (const auto* interval = std::get_if<contracts::FixedIntervalSchedule>(&schedule)) {
    return interval->first_run_at_ms;
  }
  auto next = scheduling::parser::next_cron_after_ms(
      std::get<contracts::CronSchedule>(schedule).expression, now_ms);
  if (!next) {
    return std::unexpected(NativeDataError::make("workflow_routine_invalid",
                                                 "cron schedule has no future occurrence"));
  }
  return *next;
}

std::int64_t select_scheduled_occurrence(const contracts::RoutineSchedule& schedule,
                                         contracts::RoutineMissedRunPolicy policy,
                                         std::uint8_t cap, std::int64_t due_ms,
                                         std::int64_t now_ms) {
  const auto* interval = std::get_if<contracts::FixedIntervalSchedule>(&schedule);
  if (interval == nullptr || policy == contracts::RoutineMissedRunPolicy::skip ||
      interval->interval_ms <= 0) {
    return due_ms;
  }
  const std::int64_t late = saturating_sub(now_ms, due_ms);
  if (policy == contracts::RoutineMissedRunPolicy::run_once) {
    std::int64_t remainder = late % interval->interval_ms;
    if (remainder < 0) remainder += interval->interval_ms;
    return saturating_sub(now_ms, remainder);
  }
  const std::int64_t due_slots = saturating_add(late / interval->interval_ms, 1);
  const std::int64_t dropped = std::max<std::int64_t>(0, due_slots - cap);
  return saturating_add(due_ms, saturating_mul(dropped, interval->interval_ms));
}

std::int64_t next_after(std::int64_t time_ms, std::int64_t anchor_ms, std::int64_t interval_ms) {
  const std::int64_t steps = saturating_add(saturating_sub(time_ms, anchor_ms) / interval_ms, 1);
  return saturating_add(anchor_ms, saturating_mul(steps, interval_ms));
}

}  // namespace vask::data::store::workflow_store
