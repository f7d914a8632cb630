#include "execution/apple/calendar_resolution.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "calendar_fixtures.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::execution::apple {
namespace {

using foundation::Json;

// 2026-03-04T12:00:00Z, a Wednesday.
constexpr std::int64_t kWednesdayNoonMs = 1772625600000;

AppleCalendarReadRequest explicit_read(std::string start, std::string end) {
  AppleCalendarReadRequest request;
  request.start_local_iso = std::move(start);
  request.end_local_iso = std::move(end);
  return request;
}

const ResolvedCalendarRead& read_record(const ResolvedCalendarCall& call,
                                        ResolvedAppleCalendarArguments& holder) {
  holder = read_resolved_calendar_arguments(call.arguments.value).value();
  return std::get<ResolvedCalendarRead>(holder.alternative);
}

TEST(CalendarRequestTest, LocalIsoTextsAreAcceptedOnlyAsRealTimesInTheExactForm) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"2024-02-29T10:00:00", true},  {"2000-02-29T10:00:00", true},
      {"2023-02-29T10:00:00", false}, {"1900-02-29T10:00:00", false},
      {"1899-12-31T23:59:59", false}, {"2024-05-01T24:00:00", false},
      {"2024-05-01T09:60:00", false}, {"2024-05-01T09:00:60", false},
      {"2024-05-01T23:59:59", true},  {"2024-05-01 10:00:00", false},
      {"2024-05-01T10:00", false},    {"2024-05-01T10:00:00Z", false},
      {"2024-05-01T10:00:00+02:00", false}, {"2024-05-01T10:00:00.5", false},
      {"  2024-05-01T10:00:00 ", true},
      {"2024-05-01T10:00:00" + std::string(14, ' '), false},  // 33 bytes
      {"2024-05-01T10:00:00\n", false}, {"2024-05-01T10:00:00\t", false},
  };
  for (const Case& c : cases) {
    auto validated = validate_local_iso("start_local_iso", c.text);
    EXPECT_EQ(validated.has_value(), c.accepted) << '"' << c.text << '"';
    if (validated) {
      std::string trimmed = c.text;
      std::erase(trimmed, ' ');
      EXPECT_EQ(*validated, trimmed);
    } else {
      EXPECT_EQ(validated.error().message(), "Apple Calendar request has invalid start_local_iso");
    }
  }
}

TEST(CalendarRequestTest, TheReaderRefusesUnknownRepeatedAndMistypedKeys) {
  for (const char* text :
       {R"({"relativeWindow":"today","extra":1})", R"({"maxEvents":3,"maxEvents":4})",
        R"({"maxEvents":"3"})", R"({"startLocalIso":null})", R"({"relativeWindow":"yesterday"})"}) {
    auto json = foundation::read_json(text);
    const bool read = json && foundation::read_json_value<AppleCalendarReadRequest>(*json);
    EXPECT_FALSE(read) << text;
  }
  auto create = foundation::read_json(R"({"calendarName":"Work","title":"x","startLocalIso":"a"})");
  ASSERT_TRUE(create);
  EXPECT_FALSE(foundation::read_json_value<AppleCalendarCreateRequest>(*create));
}

TEST(CalendarRequestTest, RelativeWindowsAreWholeLocalDaysAndWeeksRunMondayToSunday) {
  struct Case {
    const char* zone;
    std::int64_t now_ms;
    CalendarRelativeWindow window;
    const char* start;
    const char* end;
  };
  const std::vector<Case> cases = {
      {"Europe/Paris", kWednesdayNoonMs, CalendarRelativeWindow::today, "2026-03-04T00:00:00",
       "2026-03-05T00:00:00"},
      // 23:30 UTC on Wednesday is already Thursday in Paris.
      {"Europe/Paris", kWednesdayNoonMs + 41400000, CalendarRelativeWindow::tomorrow,
       "2026-03-06T00:00:00", "2026-03-07T00:00:00"},
      // A Sunday starts its week on the Monday six days earlier.
      {"Europe/Paris", 1772971200000, CalendarRelativeWindow::this_week, "2026-03-02T00:00:00",
       "2026-03-09T00:00:00"},
      // A Monday starts its own week.
      {"Europe/Paris", 1773057600000, CalendarRelativeWindow::this_week, "2026-03-09T00:00:00",
       "2026-03-16T00:00:00"},
      {"Europe/Paris", 1772971200000, CalendarRelativeWindow::next_week, "2026-03-09T00:00:00",
       "2026-03-16T00:00:00"},
      // 2028-02-28 noon UTC: tomorrow is the leap day.
      {"UTC", 1835352000000, CalendarRelativeWindow::tomorrow, "2028-02-29T00:00:00",
       "2028-03-01T00:00:00"},
      // Havana's clocks skip its midnight on 2026-03-08; the window texts stay at midnight.
      {"America/Havana", 1772985600000, CalendarRelativeWindow::today, "2026-03-08T00:00:00",
       "2026-03-09T00:00:00"},
  };
  for (const Case& c : cases) {
    const foundation::ManualClock clock(c.now_ms);
    AppleCalendarReadRequest request;
    request.relative_window = c.window;
    auto call = resolve_apple_calendar_read(testing::effect_context(), request, clock, testing::zone(c.zone));
    ASSERT_TRUE(call) << call.error().message();
    ResolvedAppleCalendarArguments holder;
    const ResolvedCalendarRead& read = read_record(*call, holder);
    EXPECT_EQ(read.start_local_iso, c.start) << c.zone << ' ' << c.now_ms;
    EXPECT_EQ(read.end_local_iso, c.end) << c.zone << ' ' << c.now_ms;
  }
}

TEST(CalendarRequestTest, ReadRequestsAreRefusedInTheOrderOfTheirChecks) {
  const foundation::ManualClock clock(kWednesdayNoonMs);
  struct Case {
    AppleCalendarReadRequest request;
    std::string message;
  };
  AppleCalendarReadRequest blank_name = explicit_read("2026-03-04T00:00:00", "2026-03-04T00:00:00");
  blank_name.calendar_name = " ";
  AppleCalendarReadRequest spaced_window;
  spaced_window.relative_window = CalendarRelativeWindow::today;
  spaced_window.start_local_iso = " ";
  AppleCalendarReadRequest zero = explicit_read("2026-03-04T00:00:00", "2026-03-05T00:00:00");
  zero.max_events = 0;
  AppleCalendarReadRequest too_many = zero;
  too_many.max_events = 501;
  const std::vector<Case> cases = {
      {blank_name, "Apple Calendar request has invalid calendar_name"},
      {explicit_read("2026-03-04", "2026-03-05T00:00:00"),
       "Apple Calendar request has invalid start_local_iso"},
      {explicit_read("2026-03-04T00:00:00", ""), "Apple Calendar request has invalid end_local_iso"},
      {spaced_window, "Apple Calendar window must end after it starts"},
      {explicit_read("2026-03-04T10:00:00", "2026-03-04T10:00:00"),
       "Apple Calendar window must end after it starts"},
      {explicit_read("2026-03-05T00:00:00", "2026-03-04T00:00:00"),
       "Apple Calendar window must end after it starts"},
      {zero, "Apple Calendar event limit is invalid"},
      {too_many, "Apple Calendar event limit is invalid"},
  };
  for (const Case& c : cases) {
    auto call = resolve_apple_calendar_read(testing::effect_context(), c.request, clock, testing::zone("UTC"));
    ASSERT_FALSE(call) << c.message;
    EXPECT_EQ(call.error().message(), c.message);
  }
}

TEST(CalendarRequestTest, AReadBindsItsWindowLimitAndTimeBudget) {
  const foundation::ManualClock clock(kWednesdayNoonMs);
  struct Case {
    std::optional<std::chrono::nanoseconds> timeout;
    std::uint64_t expected_ms;
  };
  using namespace std::chrono_literals;
  const std::vector<Case> cases = {{std::nullopt, 20000}, {50ms, 100},    {400ms, 400},
                                   {1500ms, 1500},        {30s, 20000},   {1999999us, 1999}};
  for (const Case& c : cases) {
    AppleCalendarReadRequest request = explicit_read("2026-03-04T00:00:00", "2026-03-05T00:00:00");
    request.execution_timeout = c.timeout;
    request.max_events = 500;
    auto call = resolve_apple_calendar_read(testing::effect_context(), request, clock, testing::zone("UTC"));
    ASSERT_TRUE(call);
    ResolvedAppleCalendarArguments holder;
    EXPECT_EQ(read_record(*call, holder).execution_timeout_ms, c.expected_ms);
  }

  auto call = resolve_apple_calendar_read(
      testing::effect_context(), explicit_read("2026-03-04T00:00:00", "2026-03-05T00:00:00"), clock, testing::zone("UTC"));
  ASSERT_TRUE(call);
  EXPECT_EQ(foundation::write_compact_json(call->arguments.value),
            R"({"kind":"read","calendar_name":null,"start_local_iso":"2026-03-04T00:00:00",)"
            R"("end_local_iso":"2026-03-05T00:00:00","max_events":200,)"
            R"("execution_timeout_ms":20000})");
  ASSERT_EQ(call->effect.canonical_resources.size(), 1u);
  // SHA-256 of "*" (printf '*' | sha256sum).
  EXPECT_EQ(call->effect.canonical_resources[0].canonical_identifier,
            "calendar:684888c0ebb17f374298b65ee2807526c066094c701bcc7ebbe1c1095f494fc1"
            ":window:2026-03-04T00:00:00:2026-03-05T00:00:00");
  EXPECT_EQ(call->effect.canonical_resources[0].resource_type, "apple_calendar_window");
  EXPECT_EQ(call->effect.reversibility, effects::Reversibility::no_mutation);
  EXPECT_EQ(call->effect.data_classes, std::vector<std::string>{"private_calendar_data"});
  EXPECT_TRUE(call->effect.destinations.empty());
}

TEST(CalendarRequestTest, ResolvingTheSameRequestTwiceGivesEqualDigestsAndDescriptors) {
  const foundation::ManualClock clock(kWednesdayNoonMs);
  AppleCalendarReadRequest request = explicit_read("2026-03-04T09:00:00", "2026-03-04T18:00:00");
  request.calendar_name = " Work ";
  auto first = resolve_apple_calendar_read(testing::effect_context(), request, clock, testing::zone("Europe/Paris"));
  auto second = resolve_apple_calendar_read(testing::effect_context(), request, clock, testing::zone("Europe/Paris"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->arguments.digest().value(), second->arguments.digest().value());
  EXPECT_EQ(first->effect, second->effect);
  EXPECT_EQ(first->effect.digest().value(), second->effect.digest().value());
}

AppleCalendarCreateRequest create_request() {
  return {.calendar_name = "Work",
          .title = "Review",
          .start_local_iso = "2026-03-04T09:30:00",
          .end_local_iso = "2026-03-04T10:00:00",
          .location = std::nullopt,
          .notes = std::nullopt};
}

TEST(CalendarRequestTest, ACreateIsRefusedInTheOrderOfItsChecks) {
  struct Case {
    AppleCalendarCreateRequest request;
    std::string message;
  };
  std::vector<Case> cases;
  auto with = [](auto change, std::string message) {
    AppleCalendarCreateRequest request = create_request();
    change(request);
    return Case{request, std::move(message)};
  };
  cases.push_back(with([](auto& r) { r.calendar_name = ""; r.title = ""; },
                       "Apple Calendar request has invalid calendar_name"));
  cases.push_back(with([](auto& r) { r.title = "a\x01"; r.start_local_iso = "x"; },
                       "Apple Calendar request has invalid title"));
  cases.push_back(with([](auto& r) { r.title = std::string(513, 'a'); },
                       "Apple Calendar request has invalid title"));
  cases.push_back(with([](auto& r) { r.end_local_iso = r.start_local_iso; r.location = ""; },
                       "Apple Calendar window must end after it starts"));
  cases.push_back(with([](auto& r) { r.location = ""; },
                       "Apple Calendar request has invalid location"));
  cases.push_back(with([](auto& r) { r.notes = std::string(4097, 'n'); },
                       "Apple Calendar request has invalid notes"));
  for (const Case& c : cases) {
    auto call = resolve_apple_calendar_create(testing::effect_context(), c.request);
    ASSERT_FALSE(call) << c.message;
    EXPECT_EQ(call.error().message(), c.message);
  }
  AppleCalendarCreateRequest longest = create_request();
  longest.notes = std::string(4096, 'n');
  EXPECT_TRUE(resolve_apple_calendar_create(testing::effect_context(), longest));
}

TEST(CalendarRequestTest, TheEventBindingHashesTheTrimmedValuesWithEmptyAbsentOnes) {
  AppleCalendarCreateRequest request = create_request();
  auto plain = resolve_apple_calendar_create(testing::effect_context(), request);
  request.title = "  Review ";
  auto padded = resolve_apple_calendar_create(testing::effect_context(), request);
  request.title = "Reviews";
  auto changed = resolve_apple_calendar_create(testing::effect_context(), request);
  ASSERT_TRUE(plain && padded && changed);
  const auto binding = [](const ResolvedCalendarCall& call) {
    return call.arguments.value.at("event_binding").get<std::string>();
  };
  // printf 'Work\0Review\0002026-03-04T09:30:00\0002026-03-04T10:00:00\0\0' | sha256sum
  EXPECT_EQ(binding(*plain), "78e1cc60764be85d6011086f023e2a63f4ce07c85dbcf95e113f0d2ff54dc598");
  EXPECT_EQ(binding(*padded), binding(*plain));
  EXPECT_NE(binding(*changed), binding(*plain));
  ASSERT_EQ(plain->effect.destinations.size(), 1u);
  // printf 'Work' | sha256sum
  EXPECT_EQ(plain->effect.destinations[0].canonical_identifier,
            "calendar:" + foundation::sha256_hex("Work"));
  EXPECT_EQ(plain->effect.reversibility, effects::Reversibility::reversible);
}

TEST(CalendarRequestTest, TheEffectContextKeepsItsTextsAndRefusesTheFirstBadOne) {
  auto spaced = AppleEffectContext::create(" turn ", "action", "key");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->turn_id(), " turn ");
  struct Case {
    std::string turn, action, key, field;
  };
  const std::vector<Case> cases = {{std::string(513, 't'), "a", "k", "turn_id"},
                                   {"   ", "a", "k", "turn_id"},
                                   {"t", "a\n", "", "proposed_action_id"},
                                   {"t", "a", "\x7f", "idempotency_key"}};
  for (const Case& c : cases) {
    auto created = AppleEffectContext::create(c.turn, c.action, c.key);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "Apple Calendar request has invalid " + c.field);
  }
}

}  // namespace
}  // namespace vask::execution::apple
