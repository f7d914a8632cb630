// The address books as a loadable module: the automation program opens it with dlopen only when
// an operation needs contacts, so that its mail operations start without loading Evolution Data
// Server's libraries. The module is built beside the program.
#pragma once

#include "platform/address_book/address_book.hpp"

namespace vask::platform::address_book {

// The module's file name, looked up in the folder of the running program.
inline constexpr char kAddressBookModuleName[] = "vask-address-book.so";

// The module's one exported function (C linkage): a new AddressBook that the caller owns and
// deletes through ContactStore's virtual destructor.
inline constexpr char kAddressBookModuleEntry[] = "vask_open_address_book";
using OpenAddressBook = ContactStore* (*)();

}  // namespace vask::platform::address_book
