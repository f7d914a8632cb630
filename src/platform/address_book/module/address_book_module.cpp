// The entry point of the loadable address-book module (address_book_module.hpp).
#include <type_traits>

#include "platform/address_book/address_book_module.hpp"

extern "C" [[gnu::visibility("default")]] vask::platform::address_book::ContactStore*
vask_open_address_book() {
  return new vask::platform::address_book::AddressBook();
}

static_assert(std::is_same_v<decltype(&vask_open_address_book),
                             vask::platform::address_book::OpenAddressBook>);
