// The desktop address books on a private session bus (run_with_calendar_store.sh), holding the
// .vcf fixtures in a test book.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/address_book/address_book.hpp"
#include "support/address_book_fixture.hpp"

namespace vask::platform::address_book {
namespace {

class AddressBookStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::write_fixture_address_book();
  }

  static const Contact* find(const std::vector<Contact>& contacts, const std::string& uid) {
    const auto found = std::ranges::find(contacts, uid, &Contact::uid);
    return found == contacts.end() ? nullptr : &*found;
  }
};

TEST_F(AddressBookStore, ReadsEveryFieldOfTheFixtureContacts) {
  AddressBook book;

  const auto contacts = book.contacts();

  ASSERT_TRUE(contacts.has_value());
  const Contact* ann = find(*contacts, "fixture-ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->first_name, "Ann");
  EXPECT_EQ(ann->last_name, "Lee");
  EXPECT_EQ(ann->full_name, "Ann Lee");
  EXPECT_EQ(ann->organization, "Lee Consulting");
  EXPECT_EQ(ann->emails, (std::vector<std::string>{"ann@example.com", "ann@home.example"}));
  EXPECT_EQ(ann->phones, (std::vector<std::string>{"+1 555 0101"}));
  const Contact* cy = find(*contacts, "fixture-cy");
  ASSERT_NE(cy, nullptr);
  EXPECT_TRUE(cy->emails.empty());
}

TEST_F(AddressBookStore, CreatesAContactAndReadsItBack) {
  AddressBook book;

  const auto uid = book.create({"Zoe", "Quinn", "Quinn Labs", "zoe@example.com", "+1 555 0199"});

  ASSERT_TRUE(uid.has_value());
  AddressBook fresh;
  const auto contacts = fresh.contacts();
  ASSERT_TRUE(contacts.has_value());
  const Contact* zoe = find(*contacts, *uid);
  ASSERT_NE(zoe, nullptr);
  EXPECT_EQ(zoe->full_name, "Zoe Quinn");
  EXPECT_EQ(zoe->organization, "Quinn Labs");
  EXPECT_EQ(zoe->emails, (std::vector<std::string>{"zoe@example.com"}));
  EXPECT_EQ(zoe->phones, (std::vector<std::string>{"+1 555 0199"}));
}

}  // namespace
}  // namespace vask::platform::address_book
