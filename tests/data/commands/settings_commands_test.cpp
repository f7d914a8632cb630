// The settings and security commands driven through vask-invoke, as the main window calls them.
#include "data/commands/settings_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/commands/air_gap_switch.hpp"
#include "data/commands/invoke_session.hpp"
#include "launch/program_sandbox.hpp"
#include "support/loopback_server.hpp"
#include "support/startup_fixtures.hpp"

namespace vask::data::commands {
namespace {

using foundation::Json;
using test::InvokeSession;
using test_support::ProgramSandbox;

constexpr const char* kBlocked = "Air-Gap Mode blocked the cloud provider transport";

Json air_gap(const std::string& operation_id, Json enabled) {
  return Json{{"request", {{"operationId", operation_id}, {"enabled", std::move(enabled)}}}};
}

Json security_status(bool on) {
  return Json{{"airGapMode", on},
              {"cloudTransportsBlocked", on},
              {"webSearchBlocked", on},
              {"remoteIntegrationsBlocked", on},
              {"routingTarget", on ? "ActiveOnDevice" : "Automatic"}};
}

// The status without its time, which the test cannot know.
Json without_time(Json status) {
  status.erase("updatedAtMs");
  return status;
}

class CompletedSetupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sandbox_.data_root());
    ASSERT_TRUE(test_support::write_completed_setup_state(sandbox_.data_root()).has_value());
  }

  // Connects a custom provider served by the loopback server; the answer does not matter.
  Json connect(InvokeSession& session) {
    return session.call("connect_custom_provider",
                        {{"displayName", "Loopback"},
                         {"baseUrl", server_.origin() + "/v1"},
                         {"apiKey", "sk-loopback-0123456789"},
                         {"modelIds", {"loop-model"}}});
  }

  ProgramSandbox sandbox_;
  test_support::LoopbackServer server_;
};

TEST_F(CompletedSetupCommandTest, SwitchingTellsEveryWindowAndGatesTheNetwork) {
  InvokeSession session(sandbox_);

  const Json on = session.ok("set_air_gap_mode", air_gap("op-on", true));
  ASSERT_EQ(session.events().size(), 1u);
  EXPECT_EQ(session.events()[0]["event"], kAirGapModeChangedEvent);
  EXPECT_EQ(without_time(session.events()[0]["payload"]), security_status(true));
  EXPECT_EQ(without_time(on["value"]), security_status(true));
  EXPECT_EQ(connect(session)["error"]["diagnostic"], kBlocked);
  EXPECT_EQ(server_.request_count(), 0u);

  session.ok("set_air_gap_mode", air_gap("op-off", false));
  ASSERT_EQ(session.events().size(), 2u);
  EXPECT_EQ(without_time(session.events()[1]["payload"]), security_status(false));
  connect(session);
  EXPECT_EQ(server_.request_count(), 1u);

  EXPECT_EQ(session.error("set_air_gap_mode", air_gap("op-bad", "yes")),
            "invalid args `request` for command `set_air_gap_mode`: invalid type: string "
            "\"yes\", expected a boolean");
  EXPECT_EQ(session.events().size(), 2u);
  EXPECT_EQ(without_time(session.ok("get_enterprise_security_status")), security_status(false));
}

TEST_F(CompletedSetupCommandTest, AStoredSettingGatesANewProcessAndAnOldOffReplayCannotLiftIt) {
  {
    InvokeSession session(sandbox_);
    session.ok("set_air_gap_mode", air_gap("op-off", false));
    session.ok("set_air_gap_mode", air_gap("op-on", true));
  }
  InvokeSession session(sandbox_);
  EXPECT_EQ(connect(session)["error"]["diagnostic"], kBlocked);

  const Json replayed = session.ok("set_air_gap_mode", air_gap("op-off", false));
  EXPECT_EQ(replayed["receipt"]["replayed"], true);
  EXPECT_EQ(without_time(replayed["value"]), security_status(false));
  ASSERT_EQ(session.events().size(), 1u);
  EXPECT_EQ(without_time(session.events()[0]["payload"]), security_status(true));
  EXPECT_EQ(without_time(session.ok("get_enterprise_security_status")), security_status(true));
  EXPECT_EQ(connect(session)["error"]["diagnostic"], kBlocked);
  EXPECT_EQ(server_.request_count(), 0u);
}

Json profile_request(const std::string& operation_id, Json extra = Json::object()) {
  Json request = {{"operationId", operation_id},
                  {"displayName", "Ada"},
                  {"localeId", "en-GB"},
                  {"appearance", "light"},
                  {"cloudPermitted", true}};
  for (auto& [key, value] : extra.items()) request[key] = value;
  return Json{{"request", std::move(request)}};
}

TEST(ProfileCommandsTest, SaveReadsBackAndAHalfDefaultIsRefusedWithNothingChanged) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);

  const Json saved = session.ok("save_profile_settings", profile_request("op-profile"));
  EXPECT_EQ(saved["value"]["appearance"], "creme");
  EXPECT_EQ(saved["value"]["displayName"], "Ada");
  EXPECT_EQ(saved["receipt"]["operation"], "profile_settings.save");
  EXPECT_EQ(session.ok("get_profile_settings"), saved["value"]);

  EXPECT_EQ(session.error("save_profile_settings",
                          profile_request("op-half", {{"defaultProviderId", "openai"}}))["code"],
            "data_invalid_field");
  EXPECT_EQ(session.ok("get_profile_settings"), saved["value"]);
}

// The connected cloud choice of the sandbox's setup journey, as its state file holds it.
Json connected_choice(const ProgramSandbox& sandbox) {
  auto state = foundation::read_json(
      test_support::read_text_file(sandbox.data_root() / "startup-state.json"));
  EXPECT_TRUE(state.has_value());
  if (!state) return Json();
  const Json setup = state->value("setup", Json::object());
  return Json{{"provider", setup.value("cloudProviderId", Json())},
              {"model", setup.value("cloudModelId", Json())}};
}

TEST_F(CompletedSetupCommandTest, DefaultsOfAConnectedProviderBecomeTheSetupJourneysCloudChoice) {
  test_support::ScriptedReply verified;
  verified.pieces = {R"({"choices":[{"message":{"content":"ok"}}]})"};
  server_.serve("/v1/chat/completions", verified);
  InvokeSession session(sandbox_);
  const Json connected = session.call("connect_custom_provider",
                                      {{"displayName", "Loopback"},
                                       {"baseUrl", server_.origin() + "/v1"},
                                       {"apiKey", "sk-loopback-0123456789"},
                                       {"modelIds", {"loop-a", "loop-b"}}});
  ASSERT_TRUE(connected.contains("ok")) << foundation::write_compact_json(connected);
  const std::string provider = connected["ok"]["providerId"];
  const std::string before =
      test_support::read_text_file(sandbox_.data_root() / "startup-state.json");

  session.ok("save_profile_settings",
             profile_request("op-unconnected",
                             {{"defaultProviderId", "openai"}, {"defaultModelId", "gpt-5.4"}}));
  EXPECT_EQ(test_support::read_text_file(sandbox_.data_root() / "startup-state.json"), before);

  session.ok("save_profile_settings",
             profile_request("op-connected",
                             {{"defaultProviderId", provider}, {"defaultModelId", "loop-b"}}));
  EXPECT_EQ(connected_choice(sandbox_), (Json{{"provider", provider}, {"model", "loop-b"}}));
}

TEST(SettingsCommandsTest, ArgumentsAndStoreRefusalsReachTheWindowUnchanged) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);
  struct Case {
    std::string command;
    Json args;
    Json expected;  // the whole answer line
  };
  const Json no_usage = {{"totalLocalTurns", 0},        {"totalCloudTurns", 0},
                         {"localInputTokens", 0},       {"localOutputTokens", 0},
                         {"cloudInputTokens", 0},       {"cloudOutputTokens", 0},
                         {"cloudTurnsWithUsage", 0},    {"cloudTurnsWithoutUsage", 0}};
  Json since_null = {{"sinceMs", nullptr}};
  since_null.update(no_usage);
  Json since_zero = {{"sinceMs", 0}};
  since_zero.update(no_usage);
  const std::vector<Case> cases = {
      {"get_model_usage_ledger", Json::object(), {{"ok", since_null}}},
      {"get_model_usage_ledger", {{"sinceMs", 0}}, {{"ok", since_zero}}},
      {"get_model_usage_ledger", {{"sinceMs", -1}},
       {{"error",
         {{"code", "data_invalid_field"}, {"diagnostic", "ledger start time is invalid"}}}}},
      {"set_analytics_enabled", {{"enabled", nullptr}},
       {{"error", "invalid args `enabled` for command `set_analytics_enabled`: invalid type: "
                  "null, expected a boolean"}}},
      {"list_connections", Json::object(), {{"ok", Json::array()}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session.call(c.command, c.args), c.expected)
        << c.command << " " << foundation::write_compact_json(c.args);
  }
  const Json analytics = session.ok("set_analytics_enabled", {{"enabled", true}});
  EXPECT_EQ(analytics["analyticsEnabled"], true);
}

}  // namespace
}  // namespace vask::data::commands
