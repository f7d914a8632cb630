#include "execution/apple_apps/standin/loaded_address_book.hpp"

#include <dlfcn.h>

#include <utility>

#include "platform/address_book/address_book_module.hpp"

namespace vask::execution::apple_apps::standin {

using platform::address_book::AddressBookFailure;

LoadedAddressBook::LoadedAddressBook(std::filesystem::path module) : module_(std::move(module)) {}

LoadedAddressBook::~LoadedAddressBook() {
  // The store's code lives in the module: destroy it before unloading.
  store_.reset();
  if (handle_ != nullptr) ::dlclose(handle_);
}

platform::address_book::ContactStore* LoadedAddressBook::store() {
  if (tried_) return store_.get();
  tried_ = true;
  handle_ = ::dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return nullptr;
  const auto open = reinterpret_cast<platform::address_book::OpenAddressBook>(
      ::dlsym(handle_, platform::address_book::kAddressBookModuleEntry));
  if (open != nullptr) store_.reset(open());
  return store_.get();
}

platform::address_book::AddressBookResult<std::vector<platform::address_book::Contact>>
LoadedAddressBook::contacts() {
  auto* opened = store();
  if (opened == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  return opened->contacts();
}

platform::address_book::AddressBookResult<std::string> LoadedAddressBook::create(
    const platform::address_book::NewContact& contact) {
  auto* opened = store();
  if (opened == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  return opened->create(contact);
}

}  // namespace vask::execution::apple_apps::standin
