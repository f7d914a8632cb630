#include "execution/apple/calendar_verifier.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "execution/apple/calendar_resolution.hpp"
#include "calendar_fixtures.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple {
namespace {

using foundation::Json;

const AppleCalendarVerifier kReadVerifier(kAppleCalendarReadCapabilityId,
                                          kAppleCalendarReadVerifierId);
const AppleCalendarVerifier kCreateVerifier(kAppleCalendarCreateCapabilityId,
                                            kAppleCalendarCreateVerifierId);

ResolvedCalendarCall read_call(std::uint64_t max_events) {
  AppleCalendarReadRequest request;
  request.start_local_iso = "2026-03-04T00:00:00";
  request.end_local_iso = "2026-03-05T00:00:00";
  request.max_events = max_events;
  const foundation::ManualClock clock(0);
  return resolve_apple_calendar_read(testing::effect_context(), request, clock,
                                     platform::TimeZone::named("UTC").value())
      .value();
}

ResolvedCalendarCall create_call(std::string calendar) {
  return resolve_apple_calendar_create(testing::effect_context(), {.calendar_name = std::move(calendar),
                                                   .title = "Review",
                                                   .start_local_iso = "2026-03-04T09:00:00",
                                                   .end_local_iso = "2026-03-04T10:00:00",
                                                   .location = std::nullopt,
                                                   .notes = std::nullopt})
      .value();
}

Json read_result(const ResolvedCalendarCall& call, std::size_t events) {
  Json result = Json::object();
  result["backend"] = "eventkit";
  result["events"] = Json::array();
  for (std::size_t i = 0; i < events; ++i) result["events"].push_back(Json::object());
  result["returnedCount"] = static_cast<std::uint64_t>(events);
  result["truncated"] = false;
  result["windowBinding"] = foundation::sha256_hex(
      call.effect.canonical_resources.at(0).canonical_identifier);
  return result;
}

Json create_result(const ResolvedCalendarCall& call) {
  Json result = Json::object();
  result["backend"] = "applescript";
  result["created"] = true;
  result["eventBinding"] = call.arguments.value.at("event_binding");
  result["calendarBinding"] = foundation::sha256_hex("Work");
  result["nativeEventIdentifierSha256"] = std::string(64, 'z');
  return result;
}

TEST(CalendarVerifierTest, AReadPassesOnlyWhenItsBindingCountAndBoundHold) {
  struct Case {
    const char* name;
    std::uint64_t max_events;
    std::function<void(Json&)> change;
    bool passed;
    bool bounded;
    std::uint64_t observed_count;
  };
  const std::vector<Case> cases = {
      {"five of five", 5, [](Json&) {}, true, true, 5},
      {"five over four", 4, [](Json&) {}, false, false, 5},
      {"count differs", 9, [](Json& r) { r["returnedCount"] = 4; }, false, true, 4},
      {"count missing", 9, [](Json& r) { r.erase("returnedCount"); }, false, true,
       std::numeric_limits<std::uint64_t>::max()},
      {"other window", 9, [](Json& r) { r["windowBinding"] = std::string(64, '0'); }, false, true,
       5},
      {"other backend", 9, [](Json& r) { r["backend"] = "applescript"; }, false, true, 5},
  };
  for (const Case& c : cases) {
    const ResolvedCalendarCall call = read_call(c.max_events);
    Json result = read_result(call, 5);
    c.change(result);
    auto evidence = kReadVerifier.verify(call.effect, call.arguments, result);
    ASSERT_TRUE(evidence) << c.name;
    EXPECT_EQ(evidence->verified, c.passed) << c.name;
    EXPECT_EQ(evidence->verifier_id, "apple.calendar.read.postcondition.v1");
    EXPECT_EQ(evidence->observed.at("bounded"), c.bounded) << c.name;
    EXPECT_EQ(evidence->observed.at("returnedCount").get<std::uint64_t>(), c.observed_count)
        << c.name;
    EXPECT_EQ(evidence->observed.at("windowBinding"),
              foundation::sha256_hex(call.effect.canonical_resources.at(0).canonical_identifier));
  }
}

TEST(CalendarVerifierTest, ACreatePassesOnlyWithItsBindingsAndA64ByteIdentifier) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool passed;
  };
  const std::vector<Case> cases = {
      {"as made", [](Json&) {}, true},
      {"63 bytes", [](Json& r) { r["nativeEventIdentifierSha256"] = std::string(63, 'a'); },
       false},
      {"65 bytes", [](Json& r) { r["nativeEventIdentifierSha256"] = std::string(65, 'a'); },
       false},
      {"created as text", [](Json& r) { r["created"] = "true"; }, false},
      {"other calendar", [](Json& r) { r["calendarBinding"] = foundation::sha256_hex("Home"); },
       false},
      {"other event", [](Json& r) { r["eventBinding"] = std::string(64, '0'); }, false},
  };
  const ResolvedCalendarCall call = create_call("Work");
  for (const Case& c : cases) {
    Json result = create_result(call);
    c.change(result);
    auto evidence = kCreateVerifier.verify(call.effect, call.arguments, result);
    ASSERT_TRUE(evidence) << c.name;
    EXPECT_EQ(evidence->verified, c.passed) << c.name;
    EXPECT_EQ(evidence->observed.at("calendarBinding"), foundation::sha256_hex("Work")) << c.name;
    EXPECT_EQ(evidence->observed.at("created"), c.passed) << c.name;
  }
}

TEST(CalendarVerifierTest, ARecordOfTheOtherCapabilityIsAMismatchAndAnUnreadableOneAnError) {
  const ResolvedCalendarCall create = create_call("Work");
  auto mismatch = kReadVerifier.verify(create.effect, create.arguments, create_result(create));
  ASSERT_TRUE(mismatch);
  EXPECT_FALSE(mismatch->verified);
  EXPECT_EQ(mismatch->observed, foundation::read_json(R"({"binding":"mismatch"})").value());

  arguments::ResolvedExecutionArguments unreadable = create.arguments;
  unreadable.value = foundation::read_json(R"({"kind":"read","calendar_name":"Work"})").value();
  auto refused = kReadVerifier.verify(create.effect, unreadable, Json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "apple_calendar_verifier_arguments_invalid");
}

}  // namespace
}  // namespace vask::execution::apple
