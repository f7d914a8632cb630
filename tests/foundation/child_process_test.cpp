#include "foundation/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace vask::foundation {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ChildProcessOptions shell(std::string script) {
  ChildProcessOptions options;
  options.command.program = "/bin/sh";
  options.command.arguments = {"-c", std::move(script)};
  options.time_limit = 30s;  // a safety net; tests that time out set their own
  return options;
}

ChildProcessOptions program(std::string path, std::vector<std::string> arguments = {}) {
  ChildProcessOptions options;
  options.command.program = std::move(path);
  options.command.arguments = std::move(arguments);
  options.time_limit = 30s;
  return options;
}

// True once `pid` no longer runs: gone, or a zombie waiting for its new parent to reap it.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto after_name = line.rfind(')');
  return after_name == std::string::npos || line.substr(after_name + 2, 1) == "Z";
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (process_ended(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return process_ended(pid);
}

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 251);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// run_child_process

TEST(RunChildProcessTest, CapturesBothOutputsAndExitCode) {
  auto outcome = run_child_process(shell("echo out; echo err >&2; exit 3"));

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output, "out\n");
  EXPECT_EQ(outcome->standard_error, "err\n");
  EXPECT_EQ(outcome->status, (ChildExitStatus{3, std::nullopt}));
  EXPECT_FALSE(outcome->status.succeeded());
  EXPECT_FALSE(outcome->timed_out);
  EXPECT_FALSE(outcome->cancelled);
}

TEST(RunChildProcessTest, RunsProgramFoundOnPath) {
  auto outcome = run_child_process(program("echo", {"hello", "world"}));

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output, "hello world\n");
  EXPECT_TRUE(outcome->status.succeeded());
}

TEST(RunChildProcessTest, FeedsInputLargerThanPipeBufferWithoutDeadlock) {
  auto options = program("/bin/cat");
  options.standard_input = pattern_bytes(1 << 20);
  options.max_output_bytes = 2 << 20;

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_FALSE(outcome->timed_out);
  EXPECT_EQ(outcome->standard_output.size(), options.standard_input.size());
  EXPECT_TRUE(outcome->standard_output == options.standard_input);
  EXPECT_TRUE(outcome->status.succeeded());
}

TEST(RunChildProcessTest, InputTheChildIgnoresIsNotAnError) {
  auto options = shell("exit 0");
  options.standard_input = std::string(1 << 20, 'x');

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(outcome->status.succeeded());
}

TEST(RunChildProcessTest, TruncatesAtBoundAndKeepsDraining) {
  auto options = shell("head -c 300000 /dev/zero; echo done >&2");
  options.max_output_bytes = 1000;

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output, std::string(1000, '\0'));
  EXPECT_TRUE(outcome->standard_output_truncated);
  EXPECT_EQ(outcome->standard_error, "done\n");
  EXPECT_FALSE(outcome->standard_error_truncated);
  EXPECT_TRUE(outcome->status.succeeded());  // the child was never blocked on a full pipe
}

TEST(RunChildProcessTest, TimeLimitKillsChildPromptly) {
  auto options = program("/bin/sleep", {"30"});
  options.time_limit = 200ms;
  const auto started = Clock::now();

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(outcome->timed_out);
  EXPECT_EQ(outcome->status.terminating_signal, SIGKILL);
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST(RunChildProcessTest, TimeLimitKillsGrandchildrenToo) {
  auto options = shell("sleep 30 & echo $!; sleep 30");
  options.time_limit = 300ms;
  const auto started = Clock::now();

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(outcome->timed_out);
  EXPECT_LT(Clock::now() - started, 5s);
  const pid_t grandchild = std::stoi(outcome->standard_output);
  EXPECT_TRUE(ends_within(grandchild, 2s));
}

TEST(RunChildProcessTest, ReportsTerminatingSignal) {
  auto outcome = run_child_process(shell("kill -TERM $$"));

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->status, (ChildExitStatus{std::nullopt, SIGTERM}));
  EXPECT_FALSE(outcome->timed_out);
}

TEST(RunChildProcessTest, OverridesAndRemovesInheritedVariables) {
  ASSERT_NE(environ[0], nullptr);
  const std::string inherited = environ[0];
  const std::string inherited_name = inherited.substr(0, inherited.find('='));
  auto options = program("/usr/bin/env");
  options.command.environment = {{"VASK_CHILD_TEST", "first"}, {"VASK_CHILD_TEST", "second"}};

  auto with_override = run_child_process(options);
  options.command.removed_environment = {inherited_name};
  auto with_removal = run_child_process(options);

  ASSERT_TRUE(with_override) << with_override.error().message;
  EXPECT_NE(with_override->standard_output.find(inherited + "\n"), std::string::npos);
  EXPECT_NE(with_override->standard_output.find("VASK_CHILD_TEST=second\n"), std::string::npos);
  EXPECT_EQ(with_override->standard_output.find("VASK_CHILD_TEST=first"), std::string::npos);
  ASSERT_TRUE(with_removal) << with_removal.error().message;
  EXPECT_EQ(with_removal->standard_output.find(inherited_name + "="), std::string::npos);
}

TEST(RunChildProcessTest, ExactEnvironmentIsAllTheChildSees) {
  auto options = program("/usr/bin/env");
  options.command.inherit_environment = false;
  options.command.environment = {{"A", "1"}, {"B", "two words"}};

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output, "A=1\nB=two words\n");
}

TEST(RunChildProcessTest, RunsInGivenWorkingDirectory) {
  const std::filesystem::path folder = std::filesystem::canonical(::testing::TempDir());
  auto options = program("/bin/pwd");
  options.command.working_directory = folder;

  auto outcome = run_child_process(options);

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output, folder.string() + "\n");
}

TEST(RunChildProcessTest, StartFailuresAreSpawnErrors) {
  ChildProcessOptions missing_working_directory = program("/bin/pwd");
  missing_working_directory.command.working_directory = "/nonexistent/vask-folder";
  ChildProcessOptions bad_variable = program("/usr/bin/env");
  bad_variable.command.environment = {{"A=B", "1"}};

  const ChildProcessOptions cases[] = {
      program("/nonexistent/vask-program"),
      program("vask-no-such-program-on-path"),
      program("/etc/hostname"),  // not executable
      missing_working_directory,
      bad_variable,
      program("/bin/echo", {std::string("nul\0inside", 10)}),
  };
  for (const auto& options : cases) {
    auto outcome = run_child_process(options);
    ASSERT_FALSE(outcome) << options.command.program;
    EXPECT_EQ(outcome.error().code, "process_spawn_failed") << options.command.program;
  }
}

TEST(RunChildProcessTest, StopRequestKillsChild) {
  std::stop_source stop;
  std::jthread canceller([&stop] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  const auto started = Clock::now();

  auto outcome = run_child_process(program("/bin/sleep", {"30"}), stop.get_token());

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_FALSE(outcome->timed_out);
  EXPECT_EQ(outcome->status.terminating_signal, SIGKILL);
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST(RunChildProcessTest, AlreadyStoppedCallerStartsNothing) {
  std::stop_source stop;
  stop.request_stop();
  const std::filesystem::path marker = std::filesystem::path(::testing::TempDir()) / "vask-not-started";
  std::filesystem::remove(marker);

  auto outcome = run_child_process(shell("touch " + marker.string()), stop.get_token());

  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_EQ(outcome->status, ChildExitStatus{});
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunChildProcessTest, ChildInheritsNoOtherDescriptors) {
  // Opened without O_CLOEXEC, as a careless library might.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  const std::string path = "/proc/self/fd/" + std::to_string(leaked);

  auto outcome = run_child_process(shell("if [ -e " + path + " ]; then echo open; else echo closed; fi"));

  ::close(leaked);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->standard_output, "closed\n");
}

// ---------------------------------------------------------------------------------------------
// ChildProcess

ChildProcessCommand command(std::string path, std::vector<std::string> arguments = {}) {
  ChildProcessCommand result;
  result.program = std::move(path);
  result.arguments = std::move(arguments);
  return result;
}

TEST(ChildProcessTest, ExchangesLinesWithChild) {
  auto child = ChildProcess::start(command("/bin/cat"));
  ASSERT_TRUE(child) << child.error().message;

  ASSERT_TRUE(child->write_stdin("{\"id\":1}\n{\"id\":2}\n"));
  auto first = child->read_line(5s);
  auto second = child->read_line(5s);
  child->close_stdin();
  auto end = child->read_line(5s);
  auto status = child->wait(5s);

  ASSERT_TRUE(first && second && end && status);
  EXPECT_EQ(*first, "{\"id\":1}");
  EXPECT_EQ(*second, "{\"id\":2}");
  EXPECT_EQ(*end, std::nullopt);
  EXPECT_TRUE(status->succeeded());
}

TEST(ChildProcessTest, ReturnsFinalLineWithoutBreak) {
  auto child = ChildProcess::start(command("/bin/sh", {"-c", "printf 'a\\nb'"}));
  ASSERT_TRUE(child) << child.error().message;

  std::vector<std::optional<std::string>> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(child->read_line(5s).value());

  EXPECT_EQ(lines, (std::vector<std::optional<std::string>>{"a", "b", std::nullopt}));
}

TEST(ChildProcessTest, ReadLineTimesOutWithoutLosingData) {
  auto child = ChildProcess::start(command("/bin/cat"));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->write_stdin("partial"));

  auto waited = child->read_line(100ms);
  ASSERT_TRUE(child->write_stdin(" line\n"));
  auto completed = child->read_line(5s);

  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().code, "process_timed_out");
  ASSERT_TRUE(completed);
  EXPECT_EQ(*completed, "partial line");
}

TEST(ChildProcessTest, RefusesOverlongLine) {
  auto child = ChildProcess::start(command("/bin/sh", {"-c", "head -c 5000 /dev/zero"}), 1000);
  ASSERT_TRUE(child) << child.error().message;

  auto line = child->read_line(5s);

  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().code, "process_io_failed");
}

TEST(ChildProcessTest, WaitTimesOutThenKillEndsChild) {
  auto child = ChildProcess::start(command("/bin/sleep", {"30"}));
  ASSERT_TRUE(child) << child.error().message;

  auto waited = child->wait(100ms);
  ChildExitStatus killed = child->kill();
  auto after = child->wait();

  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().code, "process_timed_out");
  EXPECT_EQ(killed.terminating_signal, SIGKILL);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, killed);
}

TEST(ChildProcessTest, CapturesStandardErrorWhileWaiting) {
  auto child = ChildProcess::start(command("/bin/sh", {"-c", "echo problem >&2; exit 4"}));
  ASSERT_TRUE(child) << child.error().message;

  auto status = child->wait(5s);

  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->exit_code, 4);
  EXPECT_EQ(child->standard_error(), "problem\n");
  EXPECT_FALSE(child->standard_error_truncated());
}

TEST(ChildProcessTest, WaitDrainsOutputSoChildCanFinish) {
  auto child = ChildProcess::start(command("/bin/sh", {"-c", "head -c 200000 /dev/zero >&2; echo last"}), 1000);
  ASSERT_TRUE(child) << child.error().message;

  auto status = child->wait(10s);

  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(status->succeeded());
  EXPECT_TRUE(child->standard_error_truncated());
  EXPECT_EQ(child->read_line(1s).value(), "last");
}

TEST(ChildProcessTest, WritingAfterChildExitedFails) {
  auto child = ChildProcess::start(command("/bin/sh", {"-c", "exit 0"}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait(5s));

  auto written = child->write_stdin("too late\n", 1s);
  child->close_stdin();
  auto after_close = child->write_stdin("x");

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "process_io_failed");
  ASSERT_FALSE(after_close);
  EXPECT_EQ(after_close.error().code, "process_io_failed");
}

TEST(ChildProcessTest, DestructorKillsRunningChildAndItsGroup) {
  pid_t grandchild = 0;
  {
    auto child = ChildProcess::start(command("/bin/sh", {"-c", "sleep 30 & echo $!; sleep 30"}));
    ASSERT_TRUE(child) << child.error().message;
    grandchild = std::stoi(child->read_line(5s).value().value());
  }
  EXPECT_TRUE(ends_within(grandchild, 2s));
}

TEST(ChildProcessTest, KillFromAnotherThreadEndsBlockedRead) {
  auto child = ChildProcess::start(command("/bin/sleep", {"30"}));
  ASSERT_TRUE(child) << child.error().message;
  std::jthread killer([&child] {
    std::this_thread::sleep_for(100ms);
    child->kill();
  });
  const auto started = Clock::now();

  auto line = child->read_line();

  ASSERT_TRUE(line) << line.error().message;
  EXPECT_EQ(*line, std::nullopt);
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST(ChildProcessTest, MovedChildKeepsRunning) {
  auto started = ChildProcess::start(command("/bin/cat"));
  ASSERT_TRUE(started) << started.error().message;
  ChildProcess owner = std::move(*started);

  ASSERT_TRUE(owner.write_stdin("still here\n"));
  EXPECT_EQ(owner.read_line(5s).value(), "still here");
}

TEST(ChildProcessTest, MissingProgramIsSpawnError) {
  auto child = ChildProcess::start(command("/nonexistent/vask-sidecar"));

  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().code, "process_spawn_failed");
}

}  // namespace
}  // namespace vask::foundation

namespace vask::foundation {
namespace {

TEST(ChildProcessGroupTest, NullStreamsAndTheWholeGroupIsWaitedFor) {
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() / ("vask-group-" + std::to_string(::getpid()));
  ChildProcessCommand command;
  command.program = "/bin/sh";
  // The grandchild writes its pid where the test can read it: stdout is the null device.
  command.arguments = {"-c", "sleep 30 & echo $! > " + marker.string() + "; echo lost; sleep 30"};
  command.null_device_streams = true;
  auto child = ChildProcess::start(command);
  ASSERT_TRUE(child) << child.error().message;
  while (!std::filesystem::exists(marker) || std::filesystem::file_size(marker) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto line = child->read_line(std::chrono::milliseconds(100));
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, std::nullopt);  // nothing reaches us
  pid_t grandchild = 0;
  std::ifstream(marker) >> grandchild;
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(child->kill_group_and_wait(std::chrono::seconds(5)));
  // The group is empty: the grandchild is gone or at most a zombie awaiting its new parent.
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(grandchild) + "/stat"), stat);
  EXPECT_TRUE(stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z") << stat;
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace vask::foundation
