// The program itself, run as the in-process runner runs it: one JSON request on standard input.
#include <gtest/gtest.h>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "foundation/child_process.hpp"
#include "support/maildir_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

foundation::ChildProcessOutcome run_program(const std::string& input) {
  foundation::ChildProcessOptions options;
  options.command.program = VASK_APPLE_AUTOMATION_PATH;
  // No session bus: nothing here may reach a desktop address book or task list.
  options.command.removed_environment = {"DBUS_SESSION_BUS_ADDRESS"};
  options.standard_input = input;
  options.time_limit = std::chrono::seconds(60);
  auto outcome = foundation::run_child_process(options);
  if (!outcome) throw std::runtime_error(outcome.error().message);
  return *outcome;
}

std::string mail_read_request(const std::filesystem::path& root, const std::string& mailbox) {
  return testing::automation_request(R"({"kind":"mailRead","account":null,"mailbox":")" + mailbox +
                                         R"(","maxMessages":2,"unreadOnly":false})",
                                     root);
}

TEST(AutomationProgram, AnswersAMailReadOnStandardOutput) {
  const test_support::TempDir home;
  test_support::write_generated_maildir(home.path() / "Maildir", 5);

  const auto outcome = run_program(mail_read_request(home.path() / "Maildir", "INBOX"));

  EXPECT_EQ(outcome.status.exit_code, 0);
  EXPECT_EQ(outcome.standard_error, "");
  const auto rows = testing::answer_rows(outcome.standard_output);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], test_support::generated_message_id(4));
  EXPECT_EQ(rows[1][0], test_support::generated_message_id(3));
}

TEST(AutomationProgram, ExitStatusTellsTheRunnerWhatFailed) {
  const test_support::TempDir home;
  test_support::write_generated_maildir(home.path() / "Maildir", 1);
  const std::filesystem::path root = home.path() / "Maildir";
  struct Case {
    std::string input;
    int exit_code;
    std::string standard_error;
  };
  const Case cases[] = {
      {mail_read_request(home.path() / "Maildir", "Nope"), 1, "VASK_MAIL_MAILBOX_UNAVAILABLE\n"},
      {mail_read_request(home.path() / "absent", "INBOX"), 69, "mail store unavailable\n"},
      {testing::automation_request(
           R"({"kind":"remindersRead","list":null,"completed":null,"maxReminders":1})", root),
       69, "reminder lists unavailable\n"},
      {testing::automation_request(
           R"({"kind":"remindersCreate","list":"Errands","title":"T","body":null,"dueLocalIso":null,"binding":"b"})",
           root),
       69, "reminder lists unavailable\n"},
      {testing::automation_request(R"({"kind":"musicRead"})", root), 69,
       "music player unavailable\n"},
      {testing::automation_request(R"({"kind":"contactsRead","maxContacts":2})", root), 69,
       "address book unavailable\n"},
      {"not json", 2, "automation request unreadable\n"},
      {R"({"request":{"kind":"mailRead","mailbox":"INBOX","maxMessages":2,"unreadOnly":false},"mailRoot":"relative","sendmailPath":"/usr/sbin/sendmail"})",
       2, "automation request unreadable\n"},
  };
  for (const Case& each : cases) {
    const auto outcome = run_program(each.input);

    EXPECT_EQ(outcome.status.exit_code, each.exit_code) << each.input;
    EXPECT_EQ(outcome.standard_error, each.standard_error) << each.input;
    EXPECT_EQ(outcome.standard_output, "") << each.input;
  }
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
