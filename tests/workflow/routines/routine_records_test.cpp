#include "workflow/routines/routine_records.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::workflow::contracts {
namespace {

TEST(RoutineScheduleTest, ReadsEitherSpellingAndWritesSnakeCaseWithTheTagFirst) {
  struct Case {
    const char* input;
    const char* written;
  };
  const Case cases[] = {
      {R"({"kind":"once","runAtMs":5})", R"({"kind":"once","run_at_ms":5})"},
      {R"({"run_at_ms":-7,"kind":"once"})", R"({"kind":"once","run_at_ms":-7})"},
      {R"({"intervalMs":60000,"kind":"fixed_interval","first_run_at_ms":1})",
       R"({"kind":"fixed_interval","first_run_at_ms":1,"interval_ms":60000})"},
      {R"({"kind":"cron","expression":" 0 9 * * 1 "})", R"({"kind":"cron","expression":" 0 9 * * 1 "})"},
  };
  for (const Case& c : cases) {
    const auto schedule = read_routine_json_text<RoutineSchedule>(c.input);
    ASSERT_TRUE(schedule) << c.input << ": " << schedule.error().message;
    EXPECT_EQ(routine_json_text(*schedule), c.written) << c.input;
    const auto again = read_routine_json_text<RoutineSchedule>(c.written);
    ASSERT_TRUE(again);
    EXPECT_EQ(routine_json_text(*again), c.written);
  }
  const auto cron = read_routine_json_text<RoutineSchedule>(cases[3].input);
  EXPECT_EQ(std::get<CronSchedule>(*cron).expression, " 0 9 * * 1 ");
}

TEST(RoutineScheduleTest, RefusesRepeatsForeignMembersAndWrongKinds) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"kind":"once","run_at_ms":5,"runAtMs":5})", "duplicate field `run_at_ms`"},
      {R"({"kind":"once","run_at_ms":5,"note":1})",
       "unknown field `note`, expected `run_at_ms`"},
      {R"({"kind":"Once","run_at_ms":5})",
       "unknown variant `Once`, expected one of `once`, `fixed_interval`, `cron`"},
      {R"({"kind":"fixed_interval","first_run_at_ms":0,"interval_ms":60000.5})",
       "invalid type: floating point `60000.5`, expected i64"},
      {R"({"kind":"fixed_interval","interval_ms":60000})", "missing field `first_run_at_ms`"},
      {R"({"kind":"cron","expression":5})", "invalid type: integer `5`, expected a string"},
      {R"(["once",5])", "invalid type: sequence, expected a tagged record"},
  };
  for (const Case& c : cases) {
    const auto schedule = read_routine_json_text<RoutineSchedule>(c.input);
    ASSERT_FALSE(schedule) << c.input;
    EXPECT_EQ(schedule.error().message, c.message) << c.input;
  }
}

TEST(RoutineMissedRunPolicyTest, ParsesOnlyTheExactTexts) {
  EXPECT_EQ(parse_missed_run_policy("run_each"), RoutineMissedRunPolicy::run_each);
  EXPECT_EQ(parse_missed_run_policy("skip"), RoutineMissedRunPolicy::skip);
  for (const char* text : {"Skip", " skip", "skip ", ""}) {
    EXPECT_FALSE(parse_missed_run_policy(text)) << text;
  }
}

TEST(WatchdogRecordsTest, ReadWriteAndCompareAsTheirFieldsSay) {
  const auto condition = read_routine_json_text<WatchdogCondition>(
      R"({"threshold":5,"comparison":"value_below","metric":"price"})");
  ASSERT_TRUE(condition) << condition.error().message;
  EXPECT_EQ(condition->threshold, 5.0);
  EXPECT_EQ(routine_json_text(*condition),
            R"({"metric":"price","comparison":"value_below","threshold":5.0})");
  EXPECT_FALSE(read_routine_json_text<WatchdogCondition>(
      R"({"metric":"p","comparison":"value_above","threshold":1})"));

  WatchdogCondition zero{"m", WatchdogComparison::value_below, 0.0};
  WatchdogCondition negative_zero{"m", WatchdogComparison::value_below, -0.0};
  EXPECT_EQ(zero, negative_zero);
  WatchdogCondition nan{"m", WatchdogComparison::value_below, std::nan("")};
  EXPECT_NE(nan, nan);

  for (const char* text :
       {R"({"value":1.5,"sourceUrl":"u","evidenceDigest":"d","observedAtMs":3})",
        R"({"value":1.5,"unit":null,"sourceUrl":"u","evidenceDigest":"d","observedAtMs":3})"}) {
    const auto observation = read_routine_json_text<WatchdogObservation>(text);
    ASSERT_TRUE(observation) << observation.error().message;
    EXPECT_EQ(routine_json_text(*observation),
              R"({"value":1.5,"unit":null,"sourceUrl":"u","evidenceDigest":"d","observedAtMs":3})");
  }

  const auto state = read_routine_json_text<WatchdogState>(
      R"({"lastObservation":{"value":2,"sourceUrl":"u","evidenceDigest":"d","observedAtMs":3},)"
      R"("conditionMet":true,"triggered":false})");
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_FALSE(state->previous_value);
  EXPECT_EQ(routine_json_text(*state),
            R"({"lastObservation":{"value":2.0,"unit":null,"sourceUrl":"u","evidenceDigest":"d",)"
            R"("observedAtMs":3},"previousValue":null,"deltaPercent":null,"conditionMet":true,)"
            R"("triggered":false,"lastTriggeredAtMs":null})");
  const auto without = read_routine_json_text<WatchdogState>(R"({"conditionMet":true,"triggered":false})");
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().message, "missing field `lastObservation`");
}

TEST(RoutineRecordTest, WritesEveryMemberWithAbsentOnesAsNull) {
  RoutineRecord routine;
  routine.routine_id = "routine_1";
  routine.workflow_id = "workflow_1";
  routine.schedule = FixedIntervalSchedule{10, 60000};
  routine.missed_run_policy = RoutineMissedRunPolicy::run_each;
  routine.missed_run_cap = 12;
  routine.active = true;
  routine.created_at_ms = 1;
  routine.updated_at_ms = 2;
  EXPECT_EQ(routine_json_text(routine),
            R"({"routineId":"routine_1","workflowId":"workflow_1","workflowVersion":1,)"
            R"("schedule":{"kind":"fixed_interval","first_run_at_ms":10,"interval_ms":60000},)"
            R"("missedRunPolicy":"run_each","missedRunCap":12,"requiredConnectionIds":[],)"
            R"("controlledDestinationIds":[],"watchdogCondition":null,"watchdogState":null,)"
            R"("active":true,"nextRunAtMs":null,"pauseReasonCode":null,"createdAtMs":1,)"
            R"("updatedAtMs":2})");
}

}  // namespace
}  // namespace vask::workflow::contracts
