// Calendar chat turns, end to end through the command driver on a chat bound to a loopback cloud
// provider, against a real desktop calendar store started on a private bus by
// tests/support/run_with_calendar_store.sh: the provider asks for today's events, the read runs
// once, is verified, and its answer is committed; tagged "calendar", or untagged, where the
// provider's first call is the capability selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/child_process.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/calendar_store_fixture.hpp"
#include "support/loopback_server.hpp"

namespace vask::calendar_turn_test {
namespace {

using namespace lib::turn_session;

constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kAnswer = "You have one meeting today.";

test_support::ScriptedReply streamed_reply(const Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

// The standard output of a system tool, without its final line feed.
std::string tool_output(std::vector<std::string> command, std::string input = {}) {
  foundation::ChildProcessOptions options;
  options.command.program = command.front();
  options.command.arguments.assign(command.begin() + 1, command.end());
  options.standard_input = std::move(input);
  options.time_limit = std::chrono::seconds(10);
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome) << command.front();
  std::string text = outcome ? outcome->standard_output : std::string();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string sha256sum(const std::string& text) {
  return tool_output({"/usr/bin/sha256sum"}, text).substr(0, 64);
}

TEST(CalendarTurnSession, ACalendarTaggedTurnReadsTodayOnceAndEndsVerified) {
  ASSERT_TRUE(test_support::in_calendar_store_harness())
      << "run through tests/support/run_with_calendar_store.sh";
  const std::string today = tool_output({"/usr/bin/date", "+%Y%m%d"});
  const std::string tomorrow = tool_output({"/usr/bin/date", "-d", "tomorrow", "+%Y%m%d"});
  test_support::write_local_calendar(
      "work", "Work",
      test_support::vevent("review", "Review", ";VALUE=DATE:" + today, ";VALUE=DATE:" + tomorrow));

  test_support::ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  const std::string chat = prepare_cloud_chat(sandbox, server, kModel).second;
  ASSERT_FALSE(chat.empty());
  const DriverRun tags = drive(sandbox, {call("list_explicit_tags", {{"sessionId", chat}})});
  ASSERT_EQ(tags.answers.size(), 1u);
  const std::string registry_digest = ok(tags.answers[0]).value("registryDigest", "");

  server.serve_in_turn(
      "/v1/chat/completions",
      {streamed_reply({{"primaryCapabilityId", "apple.calendar.read"},
                       {"initialArguments", {{"relativeWindow", "today"}}},
                       {"requestedStructure", nullptr},
                       {"responseShape", nullptr}}),
       streamed_reply({{"finalResponse", kAnswer},
                       {"evidenceDisposition", "complete"},
                       {"followUpSuggestions", {"What about tomorrow?", "Anything next week?"}}})});
  const DriverRun run =
      drive(sandbox, {call("queue_turn", {{"sessionId", chat},
                                          {"message", "What is on my calendar today?"},
                                          {"explicitTagBinding",
                                           {{"schemaVersion", 1},
                                            {"tags", {"calendar"}},
                                            {"source", "user_explicit"},
                                            {"registryDigest", registry_digest}}}}),
                      await_event(kQueuedTurnFinished)});
  const Json finished = finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  const Json& result = finished.at("result");
  EXPECT_EQ(result.at("assistantMessage").at("content"), kAnswer);
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "apple.calendar.read");
  EXPECT_EQ(receipt.at("status"), "success") << receipt;

  // The window of today in the host's zone, bound over all calendars ("*").
  const std::string day = tool_output({"/usr/bin/date", "+%Y-%m-%d"});
  const std::string next = tool_output({"/usr/bin/date", "-d", day + " +1 day", "+%Y-%m-%d"});
  const std::string identifier = "calendar:" + sha256sum("*") + ":window:" + day + "T00:00:00:" +
                                 next + "T00:00:00";
  const Json& native = receipt.at("nativeResult");
  EXPECT_EQ(native.at("windowBinding"), sha256sum(identifier));
  ASSERT_EQ(native.at("events").size(), 1u) << native;
  EXPECT_EQ(native.at("events")[0].at("title"), "Review");
}

TEST(CalendarTurnSession, AnUntaggedTurnSelectsTheCalendarReadAndEndsVerified) {
  ASSERT_TRUE(test_support::in_calendar_store_harness())
      << "run through tests/support/run_with_calendar_store.sh";
  const std::string today = tool_output({"/usr/bin/date", "+%Y%m%d"});
  const std::string tomorrow = tool_output({"/usr/bin/date", "-d", "tomorrow", "+%Y%m%d"});
  // The same calendar as the tagged test's: a source added while the store's registry runs may
  // not be seen yet, while rewriting a known one with the same event changes nothing.
  test_support::write_local_calendar(
      "work", "Work",
      test_support::vevent("review", "Review", ";VALUE=DATE:" + today, ";VALUE=DATE:" + tomorrow));

  test_support::ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  const std::string chat = prepare_cloud_chat(sandbox, server, kModel).second;
  ASSERT_FALSE(chat.empty());
  const std::size_t requests_before = server.request_count();
  server.serve_in_turn(
      "/v1/chat/completions",
      {streamed_reply({{"nativeCapabilityId", "apple.calendar.read"}}),
       streamed_reply({{"proposals",
                        {{{"capabilityId", "apple.calendar.read"},
                          {"arguments", {{"relativeWindow", "today"}}}}}}}),
       streamed_reply({{"finalResponse", kAnswer}, {"evidenceDisposition", "complete"}})});
  const DriverRun run =
      drive(sandbox, {call("queue_turn", {{"sessionId", chat},
                                          {"message", "What is on my calendar today?"}}),
                      await_event(kQueuedTurnFinished)});
  const Json finished = finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;

  // The first request is the selection: it offers the calendar read among the Apple entries.
  ASSERT_GT(server.request_count(), requests_before);
  const std::string selection = server.requests()[requests_before].body;
  EXPECT_NE(selection.find("apple.calendar.read"), std::string::npos);
  EXPECT_NE(selection.find("apple.mail.draft"), std::string::npos);

  const Json& result = finished.at("result");
  EXPECT_EQ(result.at("assistantMessage").at("content"), kAnswer);
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "apple.calendar.read");
  EXPECT_EQ(receipt.at("status"), "success") << receipt;
  const Json& events = receipt.at("nativeResult").at("events");
  ASSERT_EQ(events.size(), 1u) << receipt;
  EXPECT_EQ(events[0].at("title"), "Review");
}

}  // namespace
}  // namespace vask::calendar_turn_test
