// The three contacts operations of the automation program on the desktop's address books:
// read, lookup and create. Each returns the answer text or the failure line.
#pragma once

#include <string>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"
#include "platform/address_book/address_book.hpp"

namespace vask::execution::apple_apps::standin {

// At most `max_contacts` rows of id, first name, last name, organization, first e-mail address
// and first phone number.
StandinResult<std::string> read_contacts(const contracts::resolved::ContactsRead& request,
                                         const ContactSource& contacts);

// The contacts whose full name or organization contains the query in any letter case, at most
// `max_results`: rows of id, name, organization, up to 8 e-mail addresses and up to 8 phone
// numbers, each only when the request's fields ask for it ("" otherwise).
StandinResult<std::string> lookup_contacts(const contracts::resolved::ContactsLookup& request,
                                           const ContactSource& contacts);

// Creates the contact in the default address book and reads it back; answers its id.
StandinResult<std::string> create_contact(const contracts::resolved::ContactsCreate& request,
                                          platform::address_book::ContactStore& book);

// The answer line of an address book failure (exit 69 when it is unreachable).
StandinFailure address_book_failure(platform::address_book::AddressBookFailure failure);

}  // namespace vask::execution::apple_apps::standin
