#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"
#include "support/maildir_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

namespace fs = std::filesystem;
using contracts::resolved::MailDelete;
using contracts::resolved::MailDraft;
using contracts::resolved::MailMessage;
using contracts::resolved::MailSend;
using platform::address_book::Contact;

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count_prefixed(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(prefix); }));
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) files.push_back(entry.path());
  return files;
}

template <class Request>
Request message(std::vector<std::string> to, std::string subject = "Lunch",
                std::vector<std::string> bcc = {}) {
  Request request;
  request.to = std::move(to);
  request.bcc = std::move(bcc);
  request.subject = std::move(subject);
  request.body = "See you at noon.";
  request.binding = "binding-1";
  return request;
}

ContactSource known_contacts() {
  return [] {
    return platform::address_book::AddressBookResult<std::vector<Contact>>(std::vector<Contact>{
        {"uid-ann", "Ann", "Lee", "Ann Lee", "", {"ann@example.com"}, {}},
        {"uid-sam1", "Sam", "", "Sam", "", {"sam@example.com"}, {}},
        {"uid-sam2", "Sam", "", "Sam", "", {"sam@home.example"}, {}},
        {"uid-dee", "Dee", "", "Dee", "", {}, {"+1 555 0100"}},
        {"uid-bob", "Bob", "", "Bob", "Acme", {"bob@example.com", "bob@home.example"}, {}},
    });
  };
}

// A Maildir++ root and a sendmail stand-in that records its arguments, its input and each call,
// and exits with `exit_code`.
struct MailFixture {
  explicit MailFixture(int exit_code = 0) {
    test_support::make_maildir(root);
    std::ofstream(sendmail) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (home.path() / "args").string()
                            << "'\ncat > '" << (home.path() / "message").string()
                            << "'\necho call >> '" << (home.path() / "calls").string()
                            << "'\nexit " << exit_code << "\n";
    ::chmod(sendmail.c_str(), 0700);
  }
  MailContext context() const { return {root, sendmail, known_contacts()}; }

  test_support::TempDir home;
  fs::path root = home.path() / "Maildir";
  fs::path sendmail = home.path() / "sendmail";
};

TEST(MailDraft, WritesOneVerifiedDraftWithFlagD) {
  const MailFixture mail;

  const auto answer = draft_mail(message<MailDraft>({"ann@example.com", "Bob"}), mail.context());

  ASSERT_TRUE(answer.has_value()) << answer.error().line;
  const auto drafts = files_in(mail.root / ".Drafts" / "cur");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_TRUE(drafts[0].filename().string().ends_with(":2,D"));
  struct stat status {};
  ASSERT_EQ(::stat(drafts[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((mail.root / ".Drafts").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  const auto fields = testing::split_answer(*answer, '\x1f');
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], "ok");
  EXPECT_EQ(fields[1], "binding-1");
  const std::string text = file_text(drafts[0]);
  EXPECT_NE(text.find("Message-Id: <" + fields[2] + ">"), std::string::npos);
  EXPECT_NE(text.find("To: ann@example.com, Bob <bob@example.com>"), std::string::npos);
  EXPECT_TRUE(files_in(mail.root / ".Drafts" / "tmp").empty());
}

TEST(MailDraft, RefusesBeforeWritingAnything) {
  struct Case {
    std::vector<std::string> to;
    std::string line;
  };
  const Case cases[] = {
      {{"a@x.example", "Ann Lee", "Bob", "Cy"}, "VASK_MAIL_CONTACT_UNRESOLVED:2"},
      {{"Sam"}, "VASK_MAIL_CONTACT_UNRESOLVED:0"},   // two contacts bear the name
      {{"Dee"}, "VASK_MAIL_CONTACT_UNRESOLVED:0"},   // no e-mail address
      {{"ann"}, "VASK_MAIL_CONTACT_UNRESOLVED:0"},   // names compare exactly
      {{"Acme"}, "VASK_MAIL_CONTACT_UNRESOLVED:0"},  // an organization is no name
      {{"a@b.example, c@d.example"}, "mail recipient address invalid"},
      {{"Ann <a@b.example>"}, "mail recipient address invalid"},
      {{"a@b.example\r\nBcc: c@d.example"}, "mail recipient address invalid"},
  };
  for (const Case& each : cases) {
    const MailFixture mail;
    const auto before = test_support::snapshot_files(mail.root);

    const auto answer = draft_mail(message<MailDraft>(each.to), mail.context());

    ASSERT_FALSE(answer.has_value()) << each.to.front();
    EXPECT_EQ(answer.error(), (StandinFailure{StandinExit::failed, each.line})) << each.to.front();
    EXPECT_FALSE(fs::exists(mail.root / ".Drafts")) << each.to.front();
    EXPECT_EQ(test_support::snapshot_files(mail.root), before);
  }
}

TEST(MailDraft, ALineBreakInTheSubjectNeverStartsAHeader) {
  const MailFixture mail;

  const auto answer =
      draft_mail(message<MailDraft>({"ann@example.com"}, "x\r\nBcc: y@z"), mail.context());

  ASSERT_TRUE(answer.has_value()) << answer.error().line;
  const auto drafts = files_in(mail.root / ".Drafts" / "cur");
  ASSERT_EQ(drafts.size(), 1u);
  const auto lines = lines_of(file_text(drafts[0]));
  EXPECT_EQ(count_prefixed(lines, "Subject:"), 1u);
  EXPECT_EQ(count_prefixed(lines, "Bcc:"), 0u);
}

TEST(MailDraft, WithoutAccountsTheMailboxIsUnavailable) {
  const test_support::TempDir home;
  fs::create_directories(home.path() / "Mail");

  const auto answer = draft_mail(message<MailDraft>({"ann@example.com"}),
                                 {home.path() / "Mail", "/bin/false", known_contacts()});

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().line, kMailboxUnavailable);
}

TEST(MailSend, HandsTheAddressesAfterDoubleDashAndNoBccHeader) {
  const MailFixture mail;

  const auto answer = send_mail(
      message<MailSend>({"-x@y.example", "Bob"}, "x\r\nBcc: y@z", {"hidden@example.com"}),
      mail.context());

  ASSERT_TRUE(answer.has_value()) << answer.error().line;
  EXPECT_EQ(lines_of(file_text(mail.home.path() / "args")),
            (std::vector<std::string>{"-i", "--", "-x@y.example", "bob@example.com",
                                      "hidden@example.com"}));
  const auto sent_lines = lines_of(file_text(mail.home.path() / "message"));
  EXPECT_EQ(count_prefixed(sent_lines, "Bcc:"), 0u);
  EXPECT_EQ(count_prefixed(sent_lines, "Subject:"), 1u);
  const auto copies = files_in(mail.root / ".Sent" / "cur");
  ASSERT_EQ(copies.size(), 1u);
  const auto fields = testing::split_answer(*answer, '\x1f');
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_NE(file_text(copies[0]).find("Message-Id: <" + fields[2] + ">"), std::string::npos);
}

TEST(MailSend, ASecondIdenticalMessageIsCountedOnItsOwn) {
  const MailFixture mail;
  ASSERT_TRUE(send_mail(message<MailSend>({"ann@example.com"}), mail.context()).has_value());

  const auto again = send_mail(message<MailSend>({"ann@example.com"}), mail.context());

  ASSERT_TRUE(again.has_value()) << again.error().line;
  EXPECT_EQ(files_in(mail.root / ".Sent" / "cur").size(), 2u);
}

TEST(MailSend, SendmailFailingIsAnErrorAndNothingIsResent) {
  const MailFixture mail(1);

  const auto answer = send_mail(message<MailSend>({"ann@example.com"}), mail.context());

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), (StandinFailure{StandinExit::failed, "mail send failed"}));
  EXPECT_EQ(lines_of(file_text(mail.home.path() / "calls")).size(), 1u);
  EXPECT_TRUE(files_in(mail.root / ".Sent" / "cur").empty());
}

TEST(MailSend, AMissingSendmailIsUnavailableAndWritesNothing) {
  const MailFixture mail;
  const auto before = test_support::snapshot_files(mail.root);
  MailContext context = mail.context();
  context.sendmail_path = mail.home.path() / "no-sendmail";

  const auto answer = send_mail(message<MailSend>({"ann@example.com"}), context);

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().exit, StandinExit::unavailable);
  EXPECT_EQ(test_support::snapshot_files(mail.root), before);
}

MailDelete mail_delete(std::string message_id) {
  MailDelete request;
  request.mailbox = "INBOX";
  request.message_id = std::move(message_id);
  request.binding = "binding-2";
  return request;
}

TEST(MailDelete, MovesTheOneMessageToTrash) {
  const MailFixture mail;
  test_support::write_generated_maildir(mail.root, 3);

  const auto answer = delete_mail(mail_delete(test_support::generated_message_id(1)), mail.context());

  ASSERT_TRUE(answer.has_value()) << answer.error().line;
  EXPECT_EQ(*answer, "ok\x1f" "binding-2\x1f" + test_support::generated_message_id(1));
  EXPECT_FALSE(fs::exists(mail.root / "new" / "fixture1"));
  EXPECT_TRUE(fs::exists(mail.root / ".Trash" / "cur" / "fixture1:2,"));
}

TEST(MailDelete, AnIdHeldTwiceOrNeverMovesNothing) {
  const MailFixture mail;
  test_support::write_generated_maildir(mail.root, 3);
  test_support::write_message(mail.root, "copy", test_support::generated_message(1), 1'900'000'000);
  const auto before = test_support::snapshot_files(mail.root);

  for (const std::string id : {test_support::generated_message_id(1), std::string("absent@x")}) {
    const auto answer = delete_mail(mail_delete(id), mail.context());

    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().line, "mail message binding not unique");
    EXPECT_EQ(test_support::snapshot_files(mail.root), before);
  }
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
