#include "execution/apple_apps/standin/loaded_address_book.hpp"

#include <utility>

#include "platform/address_book/address_book_module.hpp"

namespace vask::execution::apple_apps::standin {

using platform::address_book::AddressBookFailure;

LoadedAddressBook::LoadedAddressBook(std::filesystem::path module)
    : module_(std::move(module), platform::address_book::kAddressBookModuleEntry) {}

platform::address_book::AddressBookResult<std::vector<platform::address_book::Contact>>
LoadedAddressBook::contacts() {
  auto* opened = module_.store();
  if (opened == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  return opened->contacts();
}

platform::address_book::AddressBookResult<std::string> LoadedAddressBook::create(
    const platform::address_book::NewContact& contact) {
  auto* opened = module_.store();
  if (opened == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  return opened->create(contact);
}

}  // namespace vask::execution::apple_apps::standin
