#include <gtest/gtest.h>

#include <algorithm>

#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"
#include "execution/apple_apps/standin/answer_rows.hpp"
#include "support/maildir_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using contracts::resolved::MailRead;
using testing::answer_rows;

MailRead mail_read(std::string mailbox, std::uint64_t max_messages, bool unread_only,
                   std::optional<std::string> account = std::nullopt) {
  MailRead request;
  request.account = std::move(account);
  request.mailbox = std::move(mailbox);
  request.max_messages = max_messages;
  request.unread_only = unread_only;
  return request;
}

std::size_t index_of(const std::string& message_id) {
  return std::stoul(message_id.substr(1, message_id.find('@') - 1));
}

TEST(MailRead, UnreadOnlyLooksAtTheNewest200AndChangesNothing) {
  const test_support::TempDir home;
  const auto root = home.path() / "Maildir";
  // 500 messages; odd ones unread; message 450 (even, read) does not parse.
  test_support::write_generated_maildir(root, 500, 450);
  const auto before = test_support::snapshot_files(root);

  const auto answer = read_mail(mail_read("INBOX", 500, true), {root, "/bin/false", {}});

  ASSERT_TRUE(answer.has_value()) << answer.error().line;
  const auto rows = answer_rows(*answer);
  ASSERT_EQ(rows.size(), 100u);  // the odd ones among 300..499
  EXPECT_EQ(rows.front()[0], test_support::generated_message_id(499));
  EXPECT_EQ(rows.back()[0], test_support::generated_message_id(301));
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    EXPECT_GE(index_of(row[0]), 300u);
    EXPECT_EQ(row[4], "false");
  }
  EXPECT_EQ(test_support::snapshot_files(root), before);
}

TEST(MailRead, SkipsWhatDoesNotParseAndStopsAtTheLimit) {
  const test_support::TempDir home;
  const auto root = home.path() / "Maildir";
  test_support::write_generated_maildir(root, 500, 450);

  const auto all = read_mail(mail_read("INBOX", 500, false), {root, "/bin/false", {}});
  const auto few = read_mail(mail_read("INBOX", 3, false), {root, "/bin/false", {}});

  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(answer_rows(*all).size(), 199u);
  ASSERT_TRUE(few.has_value());
  const auto rows = answer_rows(*few);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], test_support::generated_message_id(497));
  EXPECT_EQ(rows[0][4], "false");
  EXPECT_EQ(rows[1][4], "true");
  EXPECT_EQ(rows[0][3].size(), 25u);  // 2027-01-15T08:00:00+00:00
}

TEST(MailRead, DecodesEachFormOfMessage) {
  const test_support::TempDir home;
  const auto root = home.path() / "Maildir";
  test_support::write_generated_maildir(root, 6);

  const auto answer = read_mail(mail_read("INBOX", 10, false), {root, "/bin/false", {}});

  ASSERT_TRUE(answer.has_value());
  const auto rows = answer_rows(*answer);
  ASSERT_EQ(rows.size(), 6u);
  struct Case {
    std::size_t index;
    std::string subject;
    std::string content;
  };
  const Case cases[] = {
      {0, "Message 0", "Plain part "},  // the line break before a boundary is the boundary's
      {1, "Message 1", "Caf\u00e9 au lait \n"},
      {2, "\u00c9l\u00e8gue 2", "Encoded subject \n"},
      {3, "Message 3", "Gr\u00fc\u00dfe \n"},
      {4, "Message 4", "Only HTML"},
      {5, "Message 5", "Plain \n"},
  };
  for (const Case& expected : cases) {
    const auto& row = rows[5 - expected.index];  // newest first
    EXPECT_EQ(row[0], test_support::generated_message_id(expected.index));
    EXPECT_EQ(row[1], "Sender " + std::to_string(expected.index) + " <s" +
                          std::to_string(expected.index) + "@fixture.example>");
    EXPECT_EQ(row[2], expected.subject) << expected.index;
    EXPECT_EQ(row[5], expected.content) << expected.index;
  }
}

TEST(MailRead, CutsTheTextTo4000CharactersAndScrubsSeparators) {
  const test_support::TempDir home;
  const auto root = home.path() / "Maildir";
  test_support::make_maildir(root);
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "\u00e9";
  test_support::write_message(root, "long",
                              "Subject: a\x1f" "b\nContent-Type: text/plain; charset=utf-8\n\n" +
                                  long_text,
                              1'800'000'000);

  const auto answer = read_mail(mail_read("INBOX", 1, false), {root, "/bin/false", {}});

  ASSERT_TRUE(answer.has_value());
  const auto rows = answer_rows(*answer);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "a b");
  EXPECT_EQ(rows[0][5], long_text.substr(0, 8000));
}

TEST(MailRead, FindsMailboxesOnlyByTheirListedNames) {
  const test_support::TempDir home;
  const auto root = home.path() / "Mail";
  test_support::write_generated_maildir(root / "Work", 2);
  test_support::write_generated_maildir(root / "Work" / ".Archive", 1);
  test_support::write_generated_maildir(root / "Home", 3);
  const MailContext context{root, "/bin/false", {}};

  struct Case {
    std::optional<std::string> account;
    std::string mailbox;
    std::optional<std::size_t> rows;  // nothing: the mailbox is unavailable
  };
  const Case cases[] = {
      {std::nullopt, "inbox", 5},         // the unified inbox of both accounts
      {"Work", "INBOX", 2},
      {"Work", "Archive", 1},
      {std::nullopt, "Archive", 1},
      {"Home", "Archive", std::nullopt},
      {std::nullopt, "Nope", std::nullopt},
      {"Nope", "INBOX", std::nullopt},
      {"Work", "../Home", std::nullopt},
      {"Work", ".Archive", std::nullopt},
      {"work", "INBOX", std::nullopt},
  };
  for (const Case& each : cases) {
    const auto answer = read_mail(mail_read(each.mailbox, 50, false, each.account), context);
    if (each.rows) {
      ASSERT_TRUE(answer.has_value()) << each.mailbox;
      EXPECT_EQ(answer_rows(*answer).size(), *each.rows) << each.mailbox;
    } else {
      ASSERT_FALSE(answer.has_value()) << each.mailbox;
      EXPECT_EQ(answer.error(), (StandinFailure{StandinExit::failed, kMailboxUnavailable}))
          << each.mailbox;
    }
  }
}

TEST(MailRead, AMissingMailRootIsUnavailable) {
  const test_support::TempDir home;

  const auto answer = read_mail(mail_read("INBOX", 5, false), {home.path() / "none", "/bin/false", {}});

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().exit, StandinExit::unavailable);
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
