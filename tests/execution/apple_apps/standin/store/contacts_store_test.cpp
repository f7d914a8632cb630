// The automation program's requests against the desktop address books on a private session bus
// (run_with_calendar_store.sh), with the .vcf fixtures in a test book.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/automation_request.hpp"
#include "support/address_book_fixture.hpp"
#include "support/maildir_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using testing::answer_rows;

class AutomationContacts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::write_fixture_address_book();
  }

  AutomationOutcome serve(const std::string& request) {
    return serve_automation_request(testing::automation_request(request, root), book, task_lists);
  }

  test_support::TempDir home;
  std::filesystem::path root = home.path() / "Maildir";
  platform::address_book::AddressBook book;
  platform::calendar_store::TaskLists task_lists;
};

TEST_F(AutomationContacts, LooksUpAnnInNamesAndOrganizations) {
  const auto outcome = serve(
      R"({"kind":"contactsLookup","query":"ann","maxResults":10,"fields":["email_addresses","organization"]})");

  ASSERT_EQ(outcome.exit_code, 0) << outcome.standard_error;
  auto rows = answer_rows(outcome.standard_output);
  std::ranges::sort(rows);  // in the store's order
  EXPECT_EQ(rows,
            (std::vector<std::vector<std::string>>{
                {"fixture-ann", "Ann Lee", "Lee Consulting", "ann@example.com\x1d" "ann@home.example", ""},
                {"fixture-bob", "Bob", "Joanna's Bakery", "bob@example.com", ""}}));
}

TEST_F(AutomationContacts, CreatesAContactThatTheNextReadShows) {
  const auto created = serve(
      R"({"kind":"contactsCreate","firstName":"Dee","lastName":"Park","organization":null,"email":"dee@example.com","phone":null,"binding":"b-create"})");

  ASSERT_EQ(created.exit_code, 0) << created.standard_error;
  const auto fields = testing::split_answer(created.standard_output, '\x1f');
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], "ok");
  EXPECT_EQ(fields[1], "b-create");
  const auto read = serve(R"({"kind":"contactsRead","maxContacts":50})");
  ASSERT_EQ(read.exit_code, 0) << read.standard_error;
  const auto rows = answer_rows(read.standard_output);
  EXPECT_NE(std::ranges::find(rows, std::vector<std::string>{fields[2], "Dee", "Park", "",
                                                             "dee@example.com", ""}),
            rows.end());
}

TEST_F(AutomationContacts, DraftsToAnAddressAndAFixtureContact) {
  test_support::make_maildir(root);

  const auto outcome = serve(
      R"({"kind":"mailDraft","to":["ann@example.com","Bob"],"cc":[],"bcc":[],"subject":"Plans","body":"Tomorrow?","binding":"b-draft"})");

  ASSERT_EQ(outcome.exit_code, 0) << outcome.standard_error;
  std::size_t drafts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / ".Drafts" / "cur")) {
    EXPECT_TRUE(entry.path().string().ends_with(":2,D"));
    ++drafts;
  }
  EXPECT_EQ(drafts, 1u);
}

TEST_F(AutomationContacts, AnUnresolvedNameWritesNothing) {
  test_support::make_maildir(root);

  const auto outcome = serve(
      R"({"kind":"mailDraft","to":["ann@example.com","Ann Lee","Bob"],"cc":["Cy Young"],"bcc":[],"subject":"Plans","body":"Tomorrow?","binding":"b-draft"})");

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.standard_error, "VASK_MAIL_CONTACT_UNRESOLVED:2\n");
  EXPECT_FALSE(std::filesystem::exists(root / ".Drafts"));
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
