// The command driver run as a child process, the way end-to-end tests of every subsystem use it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/json_reader.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/application_commands.hpp"

namespace vask::lib {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using test_support::ProgramSandbox;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr auto kTimeLimit = std::chrono::seconds(60);

foundation::ChildProcessOutcome run_driver(const ProgramSandbox& sandbox, std::string input,
                                           std::vector<std::string> arguments = {"--probe-commands"}) {
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_INVOKE_PATH, std::move(arguments));
  options.standard_input = std::move(input);
  options.time_limit = kTimeLimit;
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
  return outcome ? *outcome : foundation::ChildProcessOutcome{};
}

std::vector<Json> output_lines(const std::string& output) {
  std::vector<Json> lines;
  for (const std::string& line : test_support::split_lines(output)) {
    auto json = foundation::read_json(line);
    EXPECT_TRUE(json.has_value()) << line;
    if (json) lines.push_back(*json);
  }
  return lines;
}

TEST(VaskInvokeTest, AnswersEachLineAsTheWindowWouldReceiveIt) {
  struct Case {
    std::string input;
    std::vector<Json> expected;  // the output lines for this input line, events first
  };
  const Json ready = {{"state", "ready"}, {"stage", nullptr}, {"code", nullptr}, {"message", nullptr}};
  const std::vector<Case> cases = {
      {R"({"window": "main", "command": "get_native_runtime_status", "args": {}})",
       {Json{{"ok", ready}}}},
      {R"({"command": "get_native_runtime_status"})", {Json{{"ok", ready}}}},
      {R"({"window": "quick-launcher", "command": "get_native_runtime_status"})",
       {Json{{"error", "command `get_native_runtime_status` is not allowed for window "
                       "`quick-launcher`"}}}},
      {R"({"command": "probe_unmanaged_state"})",
       {Json{{"error", "state not managed for field `probe` on command `probe_unmanaged_state`"}}}},
      {R"({"command": "probe_echo", "args": {"request": {"text": 7}}})",
       {Json{{"error", "invalid args `request` for command `probe_echo`: invalid type: integer "
                       "`7`, expected a string"}}}},
      {R"({"command": "probe_echo", "args": {}})",
       {Json{{"error", "invalid args `request` for command `probe_echo`: command probe_echo "
                       "missing required key request"}}}},
      {R"({"command": "probe_echo", "args": {"request": {"text": "hello"}}})",
       {Json{{"event", "probe:echoed"}, {"window", "main"}, {"payload", {{"text", "hello"}}}},
        Json{{"ok", {{"text", "hello"}}}}}},
      {R"({"command": "no_such_command"})",
       {Json{{"error", "command `no_such_command` is not allowed for window `main`"}}}},
  };
  std::string input;
  std::vector<Json> expected;
  for (const Case& c : cases) {
    input += c.input + "\n";
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  }
  ProgramSandbox sandbox;
  const auto outcome = run_driver(sandbox, input);

  EXPECT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
  EXPECT_EQ(output_lines(outcome.standard_output), expected);
}

TEST(VaskInvokeTest, EachWindowReachesExactlyTheCommandsOfTheSetsItIsGranted) {
  const std::vector<std::string> windows = {kMainWindow, kQuickLauncherWindow, "settings"};
  struct Call {
    std::string window;
    std::string command;
    bool admitted;
  };
  std::vector<Call> calls;
  for (const PermissionSetDefinition& set : application_permission_sets()) {
    for (const std::string& command : set.commands) {
      for (const std::string& window : windows) {
        const bool admitted = std::ranges::any_of(
            application_permission_sets(), [&](const PermissionSetDefinition& other) {
              return std::ranges::count(other.windows, window) > 0 &&
                     std::ranges::count(other.commands, command) > 0;
            });
        calls.push_back({window, command, admitted});
      }
    }
  }
  ASSERT_FALSE(calls.empty());
  std::string input;
  for (const Call& call : calls) {
    input += Json{{"window", call.window}, {"command", call.command}}.dump() + "\n";
  }
  ProgramSandbox sandbox;
  const auto outcome = run_driver(sandbox, input, {});

  EXPECT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
  std::vector<Json> answers = output_lines(outcome.standard_output);
  std::erase_if(answers, [](const Json& line) { return line.contains("event"); });
  ASSERT_EQ(answers.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string refused =
        "command `" + calls[i].command + "` is not allowed for window `" + calls[i].window + "`";
    const std::string missing = "command `" + calls[i].command + "` not found";
    const std::string answer = answers[i].dump();
    if (calls[i].admitted) {
      EXPECT_THAT(answer, Not(HasSubstr(refused))) << answer;
      EXPECT_THAT(answer, Not(HasSubstr(missing))) << answer;
    } else {
      EXPECT_EQ(answers[i], (Json{{"error", refused}}));
    }
  }
}

TEST(VaskInvokeTest, InterfaceSchemeServesEachAssetWithItsTypeAndPolicy) {
  const std::string policy =
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' vask-preview:";
  struct Case {
    std::string url;
    int status;
    std::string type;  // empty: no headers
  };
  const std::vector<Case> cases = {
      {"vask-ui://app/index.html", 200, "text/html; charset=utf-8"},
      {"vask-ui://app/app.js", 200, "text/javascript; charset=utf-8"},
      {"vask-ui://app/style.css", 200, "text/css; charset=utf-8"},
      {"vask-ui://app/vendor/markdown-it.js", 200, "text/javascript; charset=utf-8"},
      {"vask-ui://app/vendor/purify.js", 200, "text/javascript; charset=utf-8"},
      {"vask-ui://app/no-such-asset.js", 404, ""},
  };
  std::string input;
  for (const Case& c : cases) input += Json{{"scheme", "vask-ui"}, {"url", c.url}}.dump() + "\n";
  ProgramSandbox sandbox;
  const auto outcome = run_driver(sandbox, input, {});

  const std::vector<Json> lines = output_lines(outcome.standard_output);
  ASSERT_EQ(lines.size(), cases.size()) << outcome.standard_error;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(lines[i]["status"], cases[i].status) << cases[i].url;
    const Json headers = cases[i].type.empty()
                             ? Json::array()
                             : Json::array({Json::array({"Content-Type", cases[i].type}),
                                            Json::array({"Content-Security-Policy", policy})});
    EXPECT_EQ(lines[i]["headers"], headers) << cases[i].url;
  }
}

TEST(VaskInvokeTest, MalformedLinesGetAnErrorLineAndLaterLinesStillRun) {
  const std::vector<std::string> malformed = {
      R"({"window": "main", "command": )", R"(["get_native_runtime_status"])", R"("text")",
      R"({"command": "get_native_runtime_status", "extra": 1})", R"({"window": "main"})",
      R"({"command": "x", "command": "y"})"};
  std::string input;
  for (const std::string& line : malformed) input += line + "\n\n";
  input += R"({"command": "get_native_runtime_status"})";  // no final line break

  ProgramSandbox sandbox;
  const auto outcome = run_driver(sandbox, input, {});

  EXPECT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
  const std::vector<Json> lines = output_lines(outcome.standard_output);
  ASSERT_EQ(lines.size(), malformed.size() + 1);
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    ASSERT_TRUE(lines[i].contains("error")) << malformed[i];
    EXPECT_THAT(lines[i]["error"].get<std::string>(), StartsWith("invalid request line: "));
  }
  EXPECT_EQ(lines.back()["ok"]["state"], "ready");
}

TEST(VaskInvokeTest, RefusesToRunWithoutAnIsolatedDataRoot) {
  ProgramSandbox sandbox;
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_INVOKE_PATH);
  options.command.removed_environment.push_back("VASK_ZELK2_ISOLATED_DATA_ROOT");
  std::erase_if(options.command.environment, [](const auto& variable) {
    return variable.first == "VASK_ZELK2_ISOLATED_DATA_ROOT";
  });
  options.standard_input = R"({"command": "get_native_runtime_status"})" "\n";
  options.time_limit = kTimeLimit;
  auto outcome = foundation::run_child_process(options);
  ASSERT_TRUE(outcome.has_value());

  EXPECT_EQ(outcome->status.exit_code, 2);
  EXPECT_THAT(outcome->standard_error,
              StartsWith("VASK_ZELK2_LAUNCH_FAILED code=isolated_data_root_required"));
  EXPECT_THAT(outcome->standard_output, IsEmpty());
  EXPECT_THAT(sandbox.entries_under_home(), IsEmpty());
}

TEST(VaskInvokeTest, SecondDriverOnOneDataRootHandsOverLikeASecondInstance) {
  ProgramSandbox sandbox;
  auto first = foundation::ChildProcess::start(sandbox.command(VASK_INVOKE_PATH));
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->write_stdin(R"({"command": "get_native_runtime_status"})" "\n").has_value());
  auto answered = first->read_line(kTimeLimit);
  ASSERT_TRUE(answered.has_value() && answered->has_value()) << first->standard_error();

  const auto second = run_driver(sandbox, R"({"command": "get_native_runtime_status"})" "\n");

  EXPECT_EQ(second.status.exit_code, 0);
  EXPECT_THAT(second.standard_output, IsEmpty());
  EXPECT_THAT(second.standard_error, HasSubstr("activation handed over"));
  first->close_stdin();
  auto status = first->wait(kTimeLimit);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->exit_code, 0);
  EXPECT_THAT(test_support::read_text_file(sandbox.data_root() / "logs" / "app.log"),
              HasSubstr("another instance handed over its activation"));
}

}  // namespace
}  // namespace vask::lib
