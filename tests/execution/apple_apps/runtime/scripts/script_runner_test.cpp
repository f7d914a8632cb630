#include "execution/apple_apps/runtime/scripts/script_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "support/eventually.hpp"
#include "support/shell_program.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

using namespace std::chrono_literals;

ScriptResult<std::string> run_program(const test_support::TempDir& folder, std::string_view body,
                                      std::string_view request = "{}",
                                      std::chrono::nanoseconds limit = 10s) {
  return run_osascript_at(test_support::write_shell_program(folder.path(), "automation", body),
                          request, limit);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Prints `bytes` letters on the stream `fd`, then exits with `status`.
std::string letters(std::size_t bytes, int fd, int status) {
  return "head -c " + std::to_string(bytes) + " /dev/zero | tr '\\0' a >&" + std::to_string(fd) +
         "\nexit " + std::to_string(status);
}

TEST(ScriptRunnerTest, TheRequestArrivesOnStandardInputAndTheAnswerLosesItsLineEndsOnly) {
  test_support::TempDir folder;
  const auto seen = folder.path() / "seen";
  auto answer = run_program(folder, "cat > '" + seen.string() + "'\nprintf 'ok \\r\\n\\n'",
                            R"({"request":{"kind":"musicRead"}})");
  ASSERT_TRUE(answer) << answer.error().code;
  EXPECT_EQ(*answer, "ok ");
  EXPECT_EQ(read_file(seen), R"({"request":{"kind":"musicRead"}})");
}

struct EndCase {
  const char* name;
  std::string body;
  const char* code;  // empty: success
};

TEST(ScriptRunnerTest, OutputBoundsEncodingAndExitStatusesMapToTheirCodes) {
  const EndCase cases[] = {
      {"stdout at the bound", letters(2'097'152, 1, 0), ""},
      {"stdout past the bound", letters(2'097'153, 1, 0), "apple_automation_output_too_large"},
      {"stderr at the bound", letters(2'097'152, 2, 1), "apple_automation_execution_failed"},
      {"stderr past the bound", letters(2'097'153, 2, 1), "apple_automation_output_too_large"},
      {"invalid UTF-8", "printf 'a\\377b'", "apple_automation_output_invalid_utf8"},
      {"store missing", "echo 'no address book' >&2\nexit 69", "apple_automation_unavailable"},
      {"unreadable request", "exit 2", "apple_automation_execution_failed"},
      {"killed by a signal", "kill -TERM $$", "apple_automation_execution_failed"},
  };
  for (const EndCase& c : cases) {
    test_support::TempDir folder;
    auto answer = run_program(folder, c.body);
    if (std::string_view(c.code).empty()) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error().code;
      EXPECT_EQ(answer->size(), 2'097'152u) << c.name;
      continue;
    }
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), failure(c.code, false)) << c.name;
  }
}

TEST(ScriptRunnerTest, AProgramThatCannotStartIsUnavailable) {
  auto answer = run_osascript_at("/nonexistent/vask-apple-automation", "{}", 1s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), failure("apple_automation_unavailable", false));
}

struct ClassifyCase {
  const char* standard_error;
  NativeExecutionFailure expected;
};

TEST(ScriptRunnerTest, StandardErrorIsClassifiedFirstMatchFirst) {
  const ClassifyCase cases[] = {
      {"VASK_MAIL_MAILBOX_UNAVAILABLE\n", failure("apple_mail_mailbox_unavailable", false)},
      {"VASK_MAIL_CONTACT_UNRESOLVED:2\n",
       {"apple_mail_contact_unresolved", "contactIndex=2", false}},
      {"vask_mail_contact_unresolved:17 and more",
       {"apple_mail_contact_unresolved", "contactIndex=17", false}},
      {"VASK_MAIL_CONTACT_UNRESOLVED:x", failure("apple_automation_execution_failed", false)},
      {"VASK_MAIL_CONTACT_UNRESOLVED:99999999999999999999",
       failure("apple_automation_execution_failed", false)},
      {"VASK_MAIL_CONTACT_UNRESOLVED:x, Not Permitted",
       failure("apple_permission_required", false)},
      {"Mail got an error: NOT AUTHORIZED to send Apple events",
       failure("apple_permission_required", false)},
      {"execution error: (-1743)", failure("apple_permission_required", false)},
      {"error -10004", failure("apple_permission_required", false)},
      {"mail draft subject mismatch", failure("apple_automation_execution_failed", false)},
      {"\xff\xfe not authorized", failure("apple_permission_required", false)},
  };
  for (const ClassifyCase& c : cases) {
    EXPECT_EQ(classify(c.standard_error), c.expected) << c.standard_error;
  }
}

TEST(ScriptRunnerTest, FieldsSplitAtEveryUnitSeparatorAndCountThem) {
  auto three = fields("ok\x1f" "b\x1f", 3);
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, (std::vector<std::string>{"ok", "b", ""}));
  EXPECT_EQ(fields("ok\x1f" "b", 3).error(), failure("apple_result_invalid", false));
  EXPECT_EQ(fields("", 1).value(), std::vector<std::string>{""});
}

// Gone, or a zombie waiting for whoever inherited it.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

TEST(ScriptRunnerTest, AChildThatNeverExitsIsKilledAtTheLimit) {
  test_support::TempDir folder;
  const auto pid_file = folder.path() / "pid";
  auto answer = run_program(folder, "echo $$ > '" + pid_file.string() + "'\nexec sleep 600", "{}",
                            300ms);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), failure("apple_automation_timeout", false));
  const pid_t pid = std::stoi(read_file(pid_file));
  EXPECT_TRUE(process_gone(pid));
}

TEST(ScriptRunnerTest, ASleepingGrandchildIsKilledWithItsGroup) {
  test_support::TempDir folder;
  const auto pid_file = folder.path() / "pid";
  auto answer = run_program(folder,
                            "sleep 600 &\necho $! > '" + pid_file.string() + "'\nprintf done",
                            "{}", 300ms);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), failure("apple_automation_timeout", false));
  const pid_t grandchild = std::stoi(read_file(pid_file));
  EXPECT_TRUE(test_support::eventually([&] { return process_gone(grandchild); }));
}

}  // namespace
}  // namespace vask::execution::apple_apps::scripts
