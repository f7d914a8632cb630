// The calendar capabilities through the direct registry against a real desktop calendar store,
// started on a private bus by tests/support/run_with_calendar_store.sh. Two calendars are titled
// "Work" and one "Home"; the events sit around the switch to summer time in Paris (2026-03-29).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../calendar_fixtures.hpp"
#include "execution/apple/calendar_capabilities.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "platform/calendar_store/calendar_store.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/calendar_store_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple {
namespace {

using foundation::Json;
using platform::calendar_store::CalendarStore;
using platform::calendar_store::CalendarStoreOptions;
using receipts::NativeReceiptStatus;

// 15 events each in the two "Work" calendars on Tuesday 2026-03-24, 08:00 + 10 min * i, the
// even ones in the first calendar; an earlier one in "Home"; a weekly Monday standup from
// 2026-03-16 and an all-day offsite on 2026-03-25.
void write_fixtures() {
  std::string work_a;
  std::string work_b;
  for (int i = 0; i < 30; ++i) {
    char start[64];
    char end[64];
    std::snprintf(start, sizeof start, ";TZID=Europe/Paris:20260324T%02d%02d00", 8 + i / 6,
                  (i % 6) * 10);
    std::snprintf(end, sizeof end, ";TZID=Europe/Paris:20260324T%02d%02d05", 8 + i / 6,
                  (i % 6) * 10);
    (i % 2 == 0 ? work_a : work_b) +=
        test_support::vevent("same-day-" + std::to_string(i), "Slot " + std::to_string(i), start,
                             end, "LOCATION:Room " + std::to_string(i) + "\n");
  }
  work_a += test_support::vevent("standup", "Standup", ";TZID=Europe/Paris:20260316T093000",
                                 ";TZID=Europe/Paris:20260316T100000", "RRULE:FREQ=WEEKLY\n");
  test_support::write_local_calendar("work-a", "Work", work_a);
  test_support::write_local_calendar("work-b", "Work", work_b);
  test_support::write_local_calendar(
      "home", "Home",
      test_support::vevent("dentist", "Dentist", ";TZID=Europe/Paris:20260324T070000",
                           ";TZID=Europe/Paris:20260324T073000") +
          test_support::vevent("offsite", "Offsite", ";VALUE=DATE:20260325",
                               ";VALUE=DATE:20260326"));
}

std::shared_ptr<CalendarStore> shared_store() {
  static const std::shared_ptr<CalendarStore> store = [] {
    write_fixtures();
    return std::make_shared<CalendarStore>();
  }();
  return store;
}

AppleCalendarEnvironment paris(std::shared_ptr<CalendarStore> store) {
  return {std::move(store), std::make_shared<foundation::SystemClock>(),
          [] { return testing::zone("Europe/Paris"); }};
}

class CalendarStoreExecution : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::in_calendar_store_harness())
        << "run through tests/support/run_with_calendar_store.sh";
    registry_ = registry_over(shared_store());
  }

  std::unique_ptr<direct::DirectExecution> registry_over(std::shared_ptr<CalendarStore> store) {
    journals_.push_back(std::make_unique<test_support::TempDir>());
    auto journal = idempotency::DurableEffectJournal::open(
                       idempotency::effect_journal_path(journals_.back()->path()))
                       .value();
    auto registry = std::make_unique<direct::DirectExecution>(
        direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
            .value());
    EXPECT_TRUE(register_apple_calendar_capabilities(*registry, paris(std::move(store))));
    return registry;
  }

  static direct::ExecutionResult run(const direct::DirectExecution& registry,
                                     const ResolvedCalendarCall& call) {
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    auto result =
        registry.execute(routing::testing::valid_snapshot(), context, call.effect, call.arguments);
    EXPECT_TRUE(result) << result.error().message();
    return result ? std::move(*result) : direct::ExecutionResult{};
  }

  direct::ExecutionResult read(std::optional<std::string> calendar, const char* start,
                               const char* end, std::uint64_t max_events = 200) {
    AppleCalendarReadRequest request;
    request.calendar_name = std::move(calendar);
    request.start_local_iso = start;
    request.end_local_iso = end;
    request.max_events = max_events;
    const foundation::SystemClock clock;
    auto call = resolve_apple_calendar_read(testing::effect_context(next_key().c_str()), request,
                                            clock, testing::zone("Europe/Paris"));
    EXPECT_TRUE(call);
    return run(*registry_, *call);
  }

  // Events titled `title` in every calendar on 2026-05-01, read through the store itself.
  static std::size_t events_titled(const std::string& title) {
    auto calendars = shared_store()->calendars().value();
    auto instances = shared_store()
                         ->read_instances(calendars, 1777586400, 1777672800,
                                          std::chrono::steady_clock::now() + std::chrono::seconds(20))
                         .value();
    return static_cast<std::size_t>(std::ranges::count(instances, title, [](const auto& event) {
      return event.title;
    }));
  }

  static ResolvedCalendarCall create_call(const char* calendar, const char* title,
                                          const char* key) {
    return resolve_apple_calendar_create(testing::effect_context(key),
                                         {.calendar_name = calendar,
                                          .title = title,
                                          .start_local_iso = "2026-05-01T10:00:00",
                                          .end_local_iso = "2026-05-01T11:00:00",
                                          .location = "Room \"7\"",
                                          .notes = std::nullopt})
        .value();
  }

  std::string next_key() { return "read-" + std::to_string(++reads_); }

  std::vector<std::unique_ptr<test_support::TempDir>> journals_;
  std::unique_ptr<direct::DirectExecution> registry_;
  int reads_ = 0;
};

std::vector<std::string> values_of(const Json& events, const char* key) {
  std::vector<std::string> values;
  for (const Json& event : events) values.push_back(event.at(key).get<std::string>());
  return values;
}

TEST_F(CalendarStoreExecution, ADayOfBothWorkCalendarsGivesItsTenEarliestEventsInStartOrder) {
  const direct::ExecutionResult result =
      read("Work", "2026-03-24T00:00:00", "2026-03-25T00:00:00", 10);
  ASSERT_EQ(result.receipt.status, NativeReceiptStatus::success)
      << result.receipt.failure_code.value_or("");
  const Json& native = *result.native_result;
  EXPECT_EQ(native.at("returnedCount"), 10);
  EXPECT_EQ(native.at("truncated"), true);
  EXPECT_EQ(values_of(native.at("events"), "title"),
            (std::vector<std::string>{"Slot 0", "Slot 1", "Slot 2", "Slot 3", "Slot 4", "Slot 5",
                                      "Slot 6", "Slot 7", "Slot 8", "Slot 9"}));
  const Json& first = native.at("events").at(0);
  EXPECT_EQ(first.at("calendar"), "Work");
  EXPECT_EQ(first.at("startTime"), "2026-03-24T08:00:00+01:00");
  EXPECT_EQ(first.at("endTime"), "2026-03-24T08:00:05+01:00");
  EXPECT_EQ(first.at("location"), "Room 0");
  EXPECT_TRUE(result.receipt.postcondition_evidence->at("verified").get<bool>());
}

TEST_F(CalendarStoreExecution, TwoWeeksExpandTheWeeklyEventAndPlaceTheAllDayOneAtLocalMidnight) {
  const direct::ExecutionResult result = read(std::nullopt, "2026-03-23T00:00:00",
                                              "2026-04-06T00:00:00");
  ASSERT_EQ(result.receipt.status, NativeReceiptStatus::success)
      << result.receipt.failure_code.value_or("");
  const Json& events = result.native_result->at("events");
  std::vector<std::string> standups;
  std::vector<std::string> offsites;
  for (const Json& event : events) {
    if (event.at("title") == "Standup") standups.push_back(event.at("startTime"));
    if (event.at("title") == "Offsite") offsites.push_back(event.at("startTime"));
  }
  EXPECT_EQ(standups, (std::vector<std::string>{"2026-03-23T09:30:00+01:00",
                                                "2026-03-30T09:30:00+02:00"}));
  EXPECT_EQ(offsites, std::vector<std::string>{"2026-03-25T00:00:00+01:00"});
  // The 30 slots, the dentist, the offsite and two standups.
  EXPECT_EQ(result.native_result->at("returnedCount"), 34);
  EXPECT_EQ(result.native_result->at("truncated"), false);
  const std::vector<std::string> starts = values_of(events, "startTime");
  EXPECT_TRUE(std::ranges::is_sorted(starts));
}

TEST_F(CalendarStoreExecution, ATitleThatDiffersInLetterCaseFindsNoCalendar) {
  const direct::ExecutionResult result =
      read("work", "2026-03-24T00:00:00", "2026-03-25T00:00:00");
  EXPECT_EQ(result.receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(result.receipt.failure_code, "apple_calendar_unavailable");
}

TEST_F(CalendarStoreExecution, ACreateIsVerifiedOnceAndItsRepeatReplaysWithoutASecondEvent) {
  const ResolvedCalendarCall call = create_call("Work", "Planning \"Q2\"", "create-1");
  const direct::ExecutionResult first = run(*registry_, call);
  ASSERT_EQ(first.receipt.status, NativeReceiptStatus::success)
      << first.receipt.failure_code.value_or("");
  EXPECT_TRUE(first.receipt.postcondition_evidence->at("verified").get<bool>());
  EXPECT_EQ(events_titled("Planning \"Q2\""), 1u);

  const direct::ExecutionResult repeat = run(*registry_, call);
  EXPECT_TRUE(repeat.replayed);
  EXPECT_EQ(repeat.receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(events_titled("Planning \"Q2\""), 1u);
}

TEST_F(CalendarStoreExecution, ACreateInAnUnknownCalendarFailsAndMakesNoEvent) {
  const direct::ExecutionResult result = run(*registry_, create_call("Nope", "Lost", "create-2"));
  EXPECT_EQ(result.receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(result.receipt.failure_code, "apple_automation_execution_failed");
  EXPECT_EQ(events_titled("Lost"), 0u);
}

TEST_F(CalendarStoreExecution, AStoreThatStallsAfterTheCreateLeavesAnUnknownOutcomeNeverRepeated) {
  CalendarStoreOptions stalling;
  stalling.create_limit = std::chrono::milliseconds(1000);
  stalling.after_create = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
  auto store = std::make_shared<CalendarStore>(std::move(stalling));
  // Connected first, so that the limit is spent after the create, not on connecting.
  ASSERT_TRUE(store->read_instances(store->calendars().value(), 0, 1,
                                    std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  const auto registry = registry_over(std::move(store));
  const ResolvedCalendarCall call = create_call("Work", "Stalled", "create-3");

  const direct::ExecutionResult first = run(*registry, call);
  EXPECT_EQ(first.receipt.status, NativeReceiptStatus::unknown_outcome);
  EXPECT_EQ(events_titled("Stalled"), 1u);

  const direct::ExecutionResult repeat = run(*registry, call);
  EXPECT_TRUE(repeat.replayed);
  EXPECT_EQ(repeat.receipt.status, NativeReceiptStatus::unknown_outcome);
  EXPECT_EQ(events_titled("Stalled"), 1u);
}

// Run without the harness, on a bus address that leads nowhere.
TEST(CalendarStoreMissing, AReadWithoutAStoreReportsTheBackendUnavailable) {
  ASSERT_FALSE(test_support::in_calendar_store_harness());
  test_support::TempDir root;
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(root.path())).value();
  auto registry =
      direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal)).value();
  ASSERT_TRUE(
      register_apple_calendar_capabilities(registry, paris(std::make_shared<CalendarStore>())));
  AppleCalendarReadRequest request;
  request.relative_window = CalendarRelativeWindow::today;
  const foundation::SystemClock clock;
  auto call = resolve_apple_calendar_read(testing::effect_context(), request, clock,
                                          testing::zone("Europe/Paris"));
  ASSERT_TRUE(call);
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  auto result =
      registry.execute(routing::testing::valid_snapshot(), context, call->effect, call->arguments);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(result->receipt.failure_code, "apple_calendar_backend_unavailable");
}

}  // namespace
}  // namespace vask::execution::apple
