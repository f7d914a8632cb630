// The desktop's address books reached through the loadable module (address_book_module.hpp),
// opened on the first call: a run that never asks for contacts never loads the address-book
// libraries.
//
// Thread safety: one object serves one thread.
#pragma once

#include <filesystem>

#include "execution/apple_apps/standin/loaded_module.hpp"
#include "platform/address_book/address_book.hpp"

namespace vask::execution::apple_apps::standin {

class LoadedAddressBook final : public platform::address_book::ContactStore {
 public:
  // `module` is the module's absolute path; nothing is opened yet.
  explicit LoadedAddressBook(std::filesystem::path module);
  LoadedAddressBook(const LoadedAddressBook&) = delete;
  LoadedAddressBook& operator=(const LoadedAddressBook&) = delete;

  // As ContactStore; a module that cannot be opened is "unreachable".
  platform::address_book::AddressBookResult<std::vector<platform::address_book::Contact>>
  contacts() override;
  platform::address_book::AddressBookResult<std::string> create(
      const platform::address_book::NewContact& contact) override;

 private:
  LoadedModule<platform::address_book::ContactStore> module_;
};

}  // namespace vask::execution::apple_apps::standin
