#include "execution/apple_apps/standin/contacts_operations.hpp"

#include <algorithm>

#include "execution/apple_apps/standin/answer_text.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using platform::address_book::AddressBookFailure;
using platform::address_book::Contact;

constexpr std::size_t kMaxLookupValues = 8;

StandinResult<std::vector<Contact>> all_contacts(const ContactSource& contacts) {
  auto listed = contacts ? contacts() : std::unexpected(AddressBookFailure::unreachable);
  if (!listed) return std::unexpected(address_book_failure(listed.error()));
  return std::move(*listed);
}

bool asks_for(const contracts::resolved::ContactsLookup& request, std::string_view field) {
  return std::ranges::find(request.fields, field) != request.fields.end();
}

std::string first_values(const std::vector<std::string>& values) {
  return join_values({values.begin(),
                      values.begin() + static_cast<std::ptrdiff_t>(
                                           std::min(values.size(), kMaxLookupValues))});
}

}  // namespace

StandinFailure address_book_failure(AddressBookFailure failure) {
  switch (failure) {
    case AddressBookFailure::unreachable:
      return {StandinExit::unavailable, "address book unavailable"};
    case AddressBookFailure::permission_denied:
      return {StandinExit::failed, kNotPermitted};
    case AddressBookFailure::first_name_mismatch:
      return {StandinExit::failed, "contact first name mismatch"};
    case AddressBookFailure::last_name_mismatch:
      return {StandinExit::failed, "contact last name mismatch"};
    case AddressBookFailure::failed:
      break;
  }
  return {StandinExit::failed, "address book operation failed"};
}

StandinResult<std::string> read_contacts(const contracts::resolved::ContactsRead& request,
                                         const ContactSource& contacts) {
  auto listed = all_contacts(contacts);
  if (!listed) return std::unexpected(listed.error());
  std::vector<AnswerRow> rows;
  for (const Contact& contact : *listed) {
    if (rows.size() >= request.max_contacts) break;
    rows.push_back({contact.uid, contact.first_name, contact.last_name, contact.organization,
                    contact.emails.empty() ? "" : contact.emails.front(),
                    contact.phones.empty() ? "" : contact.phones.front()});
  }
  return join_rows(rows);
}

StandinResult<std::string> lookup_contacts(const contracts::resolved::ContactsLookup& request,
                                           const ContactSource& contacts) {
  auto listed = all_contacts(contacts);
  if (!listed) return std::unexpected(listed.error());
  const std::string query = foundation::to_lower_full(request.query);
  std::vector<AnswerRow> rows;
  for (const Contact& contact : *listed) {
    if (rows.size() >= request.max_results) break;
    if (foundation::to_lower_full(contact.full_name).find(query) == std::string::npos &&
        foundation::to_lower_full(contact.organization).find(query) == std::string::npos) {
      continue;
    }
    rows.push_back({contact.uid, contact.full_name,
                    asks_for(request, "organization") ? contact.organization : "",
                    asks_for(request, "email_addresses") ? first_values(contact.emails) : "",
                    asks_for(request, "phone_numbers") ? first_values(contact.phones) : ""});
  }
  // The last two fields hold several values, already scrubbed and joined.
  return join_rows(rows, 3);
}

StandinResult<std::string> create_contact(const contracts::resolved::ContactsCreate& request,
                                          platform::address_book::ContactStore& book) {
  auto uid = book.create({request.first_name, request.last_name,
                          request.organization.value_or(""), request.email.value_or(""),
                          request.phone.value_or("")});
  if (!uid) return std::unexpected(address_book_failure(uid.error()));
  return write_answer(request.binding, *uid);
}

}  // namespace vask::execution::apple_apps::standin
