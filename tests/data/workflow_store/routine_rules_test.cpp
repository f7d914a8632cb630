#include "data/workflow_store/routine_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "data/workflow_store/workflow_fixture.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

CreateRoutineSpec valid_spec() {
  CreateRoutineSpec spec;
  spec.routine_id = "routine_morning";
  spec.workflow_id = kWorkflowId;
  spec.schedule = contracts::FixedIntervalSchedule{0, 60'000};
  return spec;
}

RoutineExecutionContext valid_context() {
  const auto graph = effect_graph(1);
  return {snapshot_for(graph), context_for(graph)};
}

TEST(RoutineRulesTest, ValidateRoutineReportsTheFirstBrokenRule) {
  struct Case {
    const char* name;
    std::function<void(CreateRoutineSpec&, RoutineExecutionContext&)> edit;
    const char* code;  // "" when valid
    const char* diagnostic;
  };
  const std::string invalid = "workflow_routine_invalid";
  const Case cases[] = {
      {"the bare namespace", [](auto& s, auto&) { s.routine_id = "routine_"; }, "", ""},
      {"no underscore", [](auto& s, auto&) { s.routine_id = "routine"; }, "workflow_routine_invalid",
       "routine id must use the routine namespace"},
      {"a space", [](auto& s, auto&) { s.routine_id = "routine_a b"; }, "workflow_field_invalid",
       "value is not a bounded opaque identifier"},
      {"cap 0", [](auto& s, auto&) { s.missed_run_cap = 0; }, "workflow_routine_invalid",
       "missed run cap is outside the bounded contract"},
      {"cap 13", [](auto& s, auto&) { s.missed_run_cap = 13; }, "workflow_routine_invalid",
       "missed run cap is outside the bounded contract"},
      {"cap 12", [](auto& s, auto&) { s.missed_run_cap = 12; }, "", ""},
      {"interval 59999",
       [](auto& s, auto&) { s.schedule = contracts::FixedIntervalSchedule{0, 59'999}; },
       "workflow_routine_invalid", "fixed interval schedule is outside the supported bounds"},
      {"once at -1", [](auto& s, auto&) { s.schedule = contracts::OnceSchedule{-1}; },
       "workflow_routine_invalid", "one-time schedule is outside the supported clock range"},
      {"once at 0", [](auto& s, auto&) { s.schedule = contracts::OnceSchedule{0}; }, "", ""},
      {"cron in the past",
       [](auto& s, auto&) { s.schedule = contracts::CronSchedule{"0 0 9 * * * 2020"}; },
       "workflow_routine_invalid", "cron schedule has no future occurrence"},
      {"connection id", [](auto& s, auto&) { s.required_connection_ids = {"a b"}; },
       "workflow_field_invalid", "value is not a bounded opaque identifier"},
      {"destination of 8192 bytes",
       [](auto& s, auto&) { s.controlled_destination_ids = {std::string(8192, 'd')}; }, "", ""},
      {"destination of 8193 bytes",
       [](auto& s, auto&) { s.controlled_destination_ids = {std::string(8193, 'd')}; },
       "workflow_routine_invalid", "controlled destination binding is invalid"},
      {"destination with a tab", [](auto& s, auto&) { s.controlled_destination_ids = {"a\tb"}; },
       "workflow_routine_invalid", "controlled destination binding is invalid"},
      {"threshold 0.5",
       [](auto& s, auto&) { s.watchdog_condition = contracts::WatchdogCondition{"price", {}, 0.5}; },
       "", ""},
      {"threshold 0",
       [](auto& s, auto&) { s.watchdog_condition = contracts::WatchdogCondition{"price", {}, 0}; },
       "workflow_watchdog_invalid", "watchdog condition is outside the bounded numeric contract"},
      {"threshold NaN",
       [](auto& s, auto&) {
         s.watchdog_condition = contracts::WatchdogCondition{"price", {}, std::nan("")};
       },
       "workflow_watchdog_invalid", "watchdog condition is outside the bounded numeric contract"},
      {"metric of spaces",
       [](auto& s, auto&) { s.watchdog_condition = contracts::WatchdogCondition{"   ", {}, 1}; },
       "workflow_watchdog_invalid", "watchdog condition is outside the bounded numeric contract"},
      {"another turn", [](auto&, auto& c) { c.envelope.decision.turn_id = "turn_2"; },
       "workflow_routine_invalid", "routine execution context is not turn-bound"},
      {"another prompt", [](auto&, auto& c) { c.envelope.original_user_request = "other"; },
       "workflow_routine_invalid", "routine execution context is not turn-bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateRoutineSpec spec = valid_spec();
    RoutineExecutionContext context = valid_context();
    c.edit(spec, context);
    auto checked = validate_routine(spec, context);
    if (std::string(c.code).empty()) {
      EXPECT_TRUE(checked) << checked.error().text();
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, c.code);
    EXPECT_EQ(checked.error().diagnostic, c.diagnostic);
  }
}

TEST(RoutineRulesTest, TimezoneTextsMustBeUtcOrIanaShaped) {
  for (const char* accepted : {"  Europe/Paris ", "Etc/GMT+5", "UTC", "America/Argentina/Salta/"}) {
    EXPECT_TRUE(validate_schedule_timezone(accepted)) << accepted;
  }
  for (const std::string refused : {std::string("utc"), std::string("GMT"), std::string("Europe/"),
                                    std::string("/Paris"), std::string("local"),
                                    std::string("Europe/Pa ris"), std::string(""),
                                    "Area/" + std::string(76, 'x')}) {
    auto checked = validate_schedule_timezone(refused);
    ASSERT_FALSE(checked) << refused;
    EXPECT_EQ(checked.error().code, "schedule_timezone_invalid");
  }
}

TEST(RoutineRulesTest, TheSlotOfALateClaimFollowsThePolicy) {
  using Policy = contracts::RoutineMissedRunPolicy;
  const contracts::RoutineSchedule minutely = contracts::FixedIntervalSchedule{0, 60'000};
  struct Case {
    contracts::RoutineSchedule schedule;
    Policy policy;
    std::uint8_t cap;
    std::int64_t due;
    std::int64_t now;
    std::int64_t slot;
  };
  const std::int64_t due = 1'000'000;
  const Case cases[] = {
      {minutely, Policy::run_each, 3, due, due, due},
      {minutely, Policy::run_each, 3, due, due + 9 * 60'000, due + 7 * 60'000},
      {minutely, Policy::run_each, 12, 0, 250'000, 0},
      {minutely, Policy::run_each, 2, 0, 250'000, 180'000},
      {minutely, Policy::run_each, 2, 0, 30'000, 0},
      {minutely, Policy::run_once, 1, due, due + 9 * 60'000 + 5, due + 9 * 60'000},
      {minutely, Policy::run_once, 1, 0, 250'000, 240'000},
      {minutely, Policy::skip, 1, due, due + 9 * 60'000, due},
      {contracts::CronSchedule{"0 0 9 * * * *"}, Policy::run_each, 3, due, due + 9 * 60'000, due},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now));
    EXPECT_EQ(select_scheduled_occurrence(c.schedule, c.policy, c.cap, c.due, c.now), c.slot);
  }
  EXPECT_EQ(next_after(120'000, 0, 60'000), 180'000);
  EXPECT_EQ(next_after(std::numeric_limits<std::int64_t>::max() - 1, 0, 60'000),
            std::numeric_limits<std::int64_t>::max());
}

TEST(RoutineRulesTest, ARebindMayChangeOnlyTheTurnBinding) {
  const auto saved = effect_graph(2);
  auto rebind = [&](const std::function<void(contracts::CompiledWorkflowGraph&)>& edit) {
    contracts::CompiledWorkflowGraph rebound = saved;
    rebound.origin_turn_id = "turn_9";
    rebound.decision_digest = hex64('9');
    for (auto& step : rebound.steps) {
      auto& effect = std::get<contracts::CompiledEffectStep>(step).effect;
      effect.origin_turn_id = "turn_9";
      effect.proposed_action_id = "action-9";
      effect.idempotency_key = "turn_9/x";
    }
    edit(rebound);
    return validate_occurrence_rebind(saved, rebound);
  };
  EXPECT_TRUE(rebind([](auto&) {}));
  struct Case {
    const char* name;
    std::function<void(contracts::CompiledWorkflowGraph&)> edit;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"arguments",
       [](auto& g) {
         std::get<contracts::CompiledEffectStep>(g.steps[1]).arguments =
             effect_step("z").arguments;
       },
       "routine occurrence changed a concrete workflow binding"},
      {"name", [](auto& g) { g.name = "Other"; },
       "routine occurrence changed a concrete workflow binding"},
      {"an extra step", [](auto& g) { g.steps.push_back(effect_step("c", {"b"})); },
       "routine graph structure changed during occurrence binding"},
      {"a step kind", [](auto& g) { g.steps[1] = mixed_graph().steps[1]; },
       "routine step kind changed during occurrence binding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = rebind(c.edit);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, "workflow_definition_conflict");
    EXPECT_EQ(checked.error().diagnostic, c.diagnostic);
  }
}

TEST(RoutineRulesTest, FirstRunTakesFixedTimesAsGivenAndCronAfterNow) {
  EXPECT_EQ(first_run(contracts::OnceSchedule{5}, kStartMs), 5);
  EXPECT_EQ(first_run(contracts::FixedIntervalSchedule{7, 60'000}, kStartMs), 7);
  auto none = first_run(contracts::CronSchedule{"0 0 9 * * * 2020"}, kStartMs);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().diagnostic, "cron schedule has no future occurrence");
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
