// One vask-invoke driver on a sandboxed data root, called line by line: each call writes one
// request and reads until its answer, keeping the events that came before it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"

namespace vask::data::commands::test {

using foundation::Json;

inline constexpr auto kDriverTimeLimit = std::chrono::seconds(60);

class InvokeSession {
 public:
  explicit InvokeSession(const test_support::ProgramSandbox& sandbox) {
    auto started = foundation::ChildProcess::start(sandbox.command(VASK_INVOKE_PATH));
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().message);
    if (started) process_.emplace(std::move(*started));
  }
  InvokeSession(const InvokeSession&) = delete;
  InvokeSession& operator=(const InvokeSession&) = delete;
  ~InvokeSession() { finish(); }

  // The answer line of `command` with `args` from the main window: {"ok": …} or {"error": …}.
  // Event lines written before it are appended to events().
  Json call(const std::string& command, Json args = Json::object()) {
    if (!process_) return Json{{"error", "driver not running"}};
    const Json request = {{"command", command}, {"args", std::move(args)}};
    if (!process_->write_stdin(foundation::write_compact_json(request) + "\n")) {
      return Json{{"error", "driver input closed"}};
    }
    while (true) {
      auto line = process_->read_line(kDriverTimeLimit);
      if (!line || !line->has_value()) {
        ADD_FAILURE() << "no answer to " << command << "; stderr: " << process_->standard_error();
        return Json{{"error", "no answer"}};
      }
      auto json = foundation::read_json(**line);
      if (!json) {
        ADD_FAILURE() << "unreadable line: " << **line;
        return Json{{"error", "unreadable"}};
      }
      if (json->contains("event")) {
        events_.push_back(std::move(*json));
        continue;
      }
      return std::move(*json);
    }
  }

  // The answer's "ok" value; fails the test on an error answer.
  Json ok(const std::string& command, Json args = Json::object()) {
    Json answer = call(command, std::move(args));
    EXPECT_TRUE(answer.contains("ok")) << command << ": " << foundation::write_compact_json(answer);
    return answer.contains("ok") ? answer["ok"] : Json();
  }

  // The answer's "error" value; fails the test on a success.
  Json error(const std::string& command, Json args = Json::object()) {
    Json answer = call(command, std::move(args));
    EXPECT_TRUE(answer.contains("error")) << command << ": "
                                          << foundation::write_compact_json(answer);
    return answer.contains("error") ? answer["error"] : Json();
  }

  std::vector<Json>& events() { return events_; }

  // Ends the input and waits for a clean exit. Idempotent.
  void finish() {
    if (!process_) return;
    process_->close_stdin();
    auto status = process_->wait(kDriverTimeLimit);
    EXPECT_TRUE(status.has_value() && status->exit_code == 0) << process_->standard_error();
    process_.reset();
  }

 private:
  std::optional<foundation::ChildProcess> process_;
  std::vector<Json> events_;
};

// The summary counts of `vask --dump-db` on the sandbox.
inline Json dumped_counts(const test_support::ProgramSandbox& sandbox) {
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_PROGRAM_PATH, {"--dump-db"});
  options.time_limit = kDriverTimeLimit;
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value() && outcome->status.exit_code == 0);
  if (!outcome) return Json();
  auto dump = foundation::read_json(outcome->standard_output);
  EXPECT_TRUE(dump.has_value()) << outcome->standard_output;
  return dump ? (*dump)["counts"] : Json();
}

}  // namespace vask::data::commands::test
