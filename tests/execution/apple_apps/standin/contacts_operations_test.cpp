#include <gtest/gtest.h>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/contacts_operations.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using contracts::resolved::ContactsLookup;
using contracts::resolved::ContactsRead;
using platform::address_book::AddressBookFailure;
using platform::address_book::AddressBookResult;
using platform::address_book::Contact;
using testing::answer_rows;

ContactSource contacts_of(std::vector<Contact> contacts) {
  return [contacts] { return AddressBookResult<std::vector<Contact>>(contacts); };
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) values.push_back(prefix + std::to_string(i));
  return values;
}

const std::vector<Contact> kContacts = {
    {"u1", "Ann", "Lee", "Ann Lee", "Lee\x1e" "Co", {"ann@example.com", "a\x1dl@example.com"}, {"1"}},
    {"u2", "Bob", "Stone", "Bob Stone", "Joanna's Bakery", numbered("b", 10), numbered("+", 9)},
    {"u3", "\u00c5SA", "", "\u00c5SA", "", {}, {}},
    {"u4", "Cy", "", "Cy", "", {}, {}},
};

ContactsLookup lookup(std::string query, std::vector<std::string> fields,
                      std::uint64_t max_results = 10) {
  ContactsLookup request;
  request.query = std::move(query);
  request.max_results = max_results;
  request.fields = std::move(fields);
  return request;
}

TEST(ContactsLookup, MatchesNameOrOrganizationInAnyLetterCase) {
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"ann", {"u1", "u2"}},  // "Ann Lee", and "Joanna's Bakery"
      {"STONE", {"u2"}},
      {"\u00e5sa", {"u3"}},
      {"nobody", {}},
  };
  for (const Case& each : cases) {
    const auto answer = lookup_contacts(lookup(each.query, {"organization"}), contacts_of(kContacts));

    ASSERT_TRUE(answer.has_value()) << each.query;
    std::vector<std::string> ids;
    for (const auto& row : answer_rows(*answer)) ids.push_back(row[0]);
    EXPECT_EQ(ids, each.ids) << each.query;
  }
}

TEST(ContactsLookup, GivesOnlyTheAskedFieldsAndAtMostEightValues) {
  const auto bare = lookup_contacts(lookup("bob", {}), contacts_of(kContacts));
  const auto full = lookup_contacts(
      lookup("o", {"phone_numbers", "email_addresses", "organization"}, 2), contacts_of(kContacts));

  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(answer_rows(*bare),
            (std::vector<std::vector<std::string>>{{"u2", "Bob Stone", "", "", ""}}));
  ASSERT_TRUE(full.has_value());
  const auto rows = answer_rows(*full);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "Lee Co");
  EXPECT_EQ(rows[0][3], "ann@example.com\x1d" "a l@example.com");
  EXPECT_EQ(testing::split_answer(rows[1][3], '\x1d'), numbered("b", 8));
  EXPECT_EQ(testing::split_answer(rows[1][4], '\x1d'), numbered("+", 8));
}

TEST(ContactsRead, RowsOfFirstValuesUpToTheLimit) {
  ContactsRead request;
  request.max_contacts = 3;

  const auto answer = read_contacts(request, contacts_of(kContacts));

  ASSERT_TRUE(answer.has_value());
  const auto rows = answer_rows(*answer);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"u1", "Ann", "Lee", "Lee Co", "ann@example.com", "1"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"u3", "\u00c5SA", "", "", "", ""}));
}

TEST(ContactsRead, AnUnreachableBookIsUnavailable) {
  ContactsRead request;
  request.max_contacts = 3;
  const ContactSource unreachable = [] {
    return AddressBookResult<std::vector<Contact>>(std::unexpected(AddressBookFailure::unreachable));
  };
  const ContactSource refusing = [] {
    return AddressBookResult<std::vector<Contact>>(
        std::unexpected(AddressBookFailure::permission_denied));
  };

  EXPECT_EQ(read_contacts(request, unreachable).error().exit, StandinExit::unavailable);
  EXPECT_EQ(read_contacts(request, refusing).error(),
            (StandinFailure{StandinExit::failed, kNotPermitted}));
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
