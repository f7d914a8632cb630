// Chat turns driven end to end through the command driver: a data root set up as a user would
// (agreement accepted, a scripted fixture model added through the picker, a chat created), one
// driver run fed a list of lines, or a live driver fed line by line that a test can kill, and the
// activity log the runs left behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/loopback_server.hpp"

namespace vask::lib::turn_session {

using foundation::Json;
using test_support::ProgramSandbox;

inline constexpr std::string_view kQueuedTurnFinished = "vask://queued-turn-finished";
inline constexpr std::string_view kResponseDelta = "turn:response_delta";

struct DriverRun {
  std::vector<Json> lines;  // every line written, in order
  std::vector<Json> answers;
  std::vector<Json> events;
  std::string standard_error;
};

inline Json call(std::string command, Json args = Json::object()) {
  return Json{{"command", std::move(command)}, {"args", std::move(args)}};
}

inline Json await_event(std::string_view event) { return Json{{"await", event}}; }

// The answer's value, or the whole answer when it is an error.
inline Json ok(const Json& answer) { return answer.contains("ok") ? answer.at("ok") : answer; }

inline bool is_event(const Json& line, std::string_view name) {
  return line.contains("event") && line.at("event") == name;
}

// Runs the driver once over `lines` and collects what it wrote.
inline DriverRun drive(const ProgramSandbox& sandbox, const std::vector<Json>& lines,
                       std::vector<std::string> arguments = {}) {
  std::string input;
  for (const Json& line : lines) input += foundation::write_compact_json(line) + "\n";
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_INVOKE_PATH, std::move(arguments));
  options.standard_input = std::move(input);
  options.time_limit = std::chrono::seconds(120);
  options.max_output_bytes = 16 * 1024 * 1024;
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
  DriverRun run;
  if (!outcome) return run;
  EXPECT_EQ(outcome->status.exit_code, 0) << outcome->standard_error;
  run.standard_error = outcome->standard_error;
  for (const std::string& line : test_support::split_lines(outcome->standard_output)) {
    auto json = foundation::read_json(line);
    EXPECT_TRUE(json.has_value()) << line;
    if (!json) continue;
    (json->contains("event") ? run.events : run.answers).push_back(*json);
    run.lines.push_back(std::move(*json));
  }
  return run;
}

// The text the answer streamed in `lines`: its "turn:response_delta" deltas joined.
inline std::string streamed_text(const std::vector<Json>& lines) {
  std::string text;
  for (const Json& line : lines) {
    if (is_event(line, kResponseDelta)) text += line.at("payload").at("delta").get<std::string>();
  }
  return text;
}

// The payload of the last "vask://queued-turn-finished" event, or null.
inline Json finished_payload(const std::vector<Json>& events) {
  Json payload;
  for (const Json& event : events) {
    if (is_event(event, kQueuedTurnFinished)) payload = event.at("payload");
  }
  return payload;
}

struct PreparedChat {
  std::string id;                      // "" after a failed expectation
  std::vector<std::string> model_ids;  // in the order the models were given; the first is default
};

// Accepts the agreement, adds each model through the picker and creates a chat bound to the
// default model, the first one.
inline PreparedChat prepare_chat(const ProgramSandbox& sandbox,
                                 const std::vector<std::filesystem::path>& models) {
  std::vector<Json> lines{call("accept_license")};
  std::vector<std::string> arguments;
  for (const auto& model : models) {
    lines.push_back(call("add_local_model"));
    arguments.insert(arguments.end(), {"--pick-file", model.string()});
  }
  lines.push_back(call("create_chat_session", {{"request", {{"operationId", "operation-chat"}}}}));
  const DriverRun setup = drive(sandbox, lines, std::move(arguments));
  PreparedChat prepared;
  EXPECT_EQ(setup.answers.size(), lines.size());
  if (setup.answers.size() != lines.size()) return prepared;
  for (std::size_t i = 1; i <= models.size(); ++i) {
    const Json model = ok(setup.answers[i]);
    EXPECT_EQ(model.value("state", ""), "ready") << model;
    prepared.model_ids.push_back(model.value("modelId", ""));
  }
  const Json chat = ok(setup.answers.back());
  EXPECT_TRUE(chat.contains("value")) << chat;
  if (chat.contains("value")) prepared.id = chat.at("value").value("id", "");
  return prepared;
}

// How an on-device capability selection that answers the turn itself, with no tool, opens and
// closes around its answer text.
inline constexpr std::string_view kDirectAnswerOpening =
    R"({"capabilityId":null,"finalResponse":")";
inline constexpr std::string_view kDirectAnswerClosing = R"("})";

// A scripted model whose capability selection answers the turn with `text`
// (`test_support::direct_answer_options`).
inline std::filesystem::path write_direct_answer_model(const ProgramSandbox& sandbox,
                                                       std::string_view file_name,
                                                       std::string_view text,
                                                       bool loop_forever = false) {
  return test_support::write_scripted_model(
      sandbox.home(), file_name, test_support::direct_answer_options(text, loop_forever));
}

// Accepts the agreement, connects `server` as a custom provider offering `model` (its chat
// completions answer the verification call) and creates a chat bound to it, as a user with no
// on-device model does. Returns the provider's id and the chat's id ("" after a failed
// expectation).
inline std::pair<std::string, std::string> prepare_cloud_chat(const ProgramSandbox& sandbox,
                                                              test_support::LoopbackServer& server,
                                                              std::string_view model) {
  test_support::ScriptedReply verified;
  verified.pieces = {R"({"choices":[{"message":{"content":"ok"}}]})"};
  server.serve("/v1/chat/completions", verified);
  const std::string origin = server.origin();
  const DriverRun connected = drive(
      sandbox, {call("accept_license"),
                call("connect_custom_provider", {{"displayName", "Loopback"},
                                                 {"baseUrl", origin + "/v1"},
                                                 {"apiKey", "sk-loopback-0123456789"},
                                                 {"modelIds", {model}}})});
  EXPECT_EQ(connected.answers.size(), 2u);
  if (connected.answers.size() != 2u) return {};
  const std::string provider = ok(connected.answers[1]).value("providerId", "");
  EXPECT_FALSE(provider.empty()) << connected.answers[1];
  const DriverRun created = drive(
      sandbox, {call("create_chat_session", {{"request",
                                              {{"operationId", "operation-chat"},
                                               {"providerId", provider},
                                               {"modelId", model}}}})});
  EXPECT_EQ(created.answers.size(), 1u);
  if (created.answers.size() != 1u) return {};
  const std::string chat = ok(created.answers[0]).at("value").value("id", "");
  EXPECT_FALSE(chat.empty()) << created.answers[0];
  return {provider, chat};
}

// The events of the data root's activity log, oldest first.
inline std::vector<Json> activity_log_events(const ProgramSandbox& sandbox) {
  std::vector<Json> events;
  const auto text =
      test_support::read_text_file(sandbox.data_root() / "diagnostics" / "activity-v1.jsonl");
  for (const std::string& line : test_support::split_lines(text)) {
    if (auto json = foundation::read_json(line)) events.push_back(std::move(*json));
  }
  return events;
}

inline std::size_t count_logged(const std::vector<Json>& log, std::string_view event) {
  std::size_t count = 0;
  for (const Json& line : log) count += line.value("event", "") == event ? 1 : 0;
  return count;
}

// A driver that runs until the test ends its input or kills it; lines are sent and read one at a
// time.
class LiveDriver {
 public:
  explicit LiveDriver(const ProgramSandbox& sandbox, std::vector<std::string> arguments = {}) {
    auto started =
        foundation::ChildProcess::start(sandbox.command(VASK_INVOKE_PATH, std::move(arguments)),
                                        16 * 1024 * 1024);
    EXPECT_TRUE(started.has_value()) << started.error().message;
    if (started) child_.emplace(std::move(*started));
  }

  bool running() const { return child_.has_value(); }

  void send(const Json& line) {
    ASSERT_TRUE(child_);
    auto written = child_->write_stdin(foundation::write_compact_json(line) + "\n");
    ASSERT_TRUE(written.has_value()) << written.error().message;
  }

  // Reads lines until one satisfies `wanted` and returns it; null when the output ends or stays
  // silent for 60 s. Every line read is kept in lines().
  template <class Predicate>
  Json read_until(Predicate wanted) {
    while (child_) {
      auto line = child_->read_line(std::chrono::seconds(60));
      if (!line || !*line) return Json();
      auto json = foundation::read_json(**line);
      if (!json) continue;
      lines_.push_back(*json);
      if (wanted(*json)) return *json;
    }
    return Json();
  }

  // Ends the input and waits for the driver to shut the application down and exit.
  foundation::ChildExitStatus finish() {
    if (!child_) return {};
    child_->close_stdin();
    while (child_->read_line(std::chrono::seconds(60)).value_or(std::nullopt)) {
    }
    auto status = child_->wait(std::chrono::seconds(60));
    EXPECT_TRUE(status.has_value()) << "the driver did not exit";
    if (!status) return kill();
    child_.reset();
    return *status;
  }

  // Ends the driver with SIGKILL, as a crash or a forced quit would.
  foundation::ChildExitStatus kill() {
    auto status = child_ ? child_->kill() : foundation::ChildExitStatus{};
    child_.reset();
    return status;
  }

  const std::vector<Json>& lines() const { return lines_; }

 private:
  std::optional<foundation::ChildProcess> child_;
  std::vector<Json> lines_;
};

}  // namespace vask::lib::turn_session
