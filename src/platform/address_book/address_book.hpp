// The desktop's address books (Evolution Data Server, reached over the session bus through
// libebook): reads every contact of the enabled address books and creates one contact in the
// default book, reading it back before answering. The sources come from the same registry the
// calendar store uses.
//
// Thread safety: one object serves one thread; make one per thread that needs it.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace vask::platform::address_book {

enum class AddressBookFailure {
  unreachable,          // no session bus, no source registry, or a book that will not connect
  permission_denied,    // the store refused access
  first_name_mismatch,  // the created contact read back with another first name
  last_name_mismatch,   // the created contact read back with another last name
  failed,               // anything else
};

template <class T>
using AddressBookResult = std::expected<T, AddressBookFailure>;

// One contact; texts are "" where the contact has none. Emails and phones in the card's order.
struct Contact {
  std::string uid;
  std::string first_name;
  std::string last_name;
  std::string full_name;  // the card's formatted name, else first and last name joined by a space
  std::string organization;
  std::vector<std::string> emails;
  std::vector<std::string> phones;
};

// The contact to create; "" leaves a field out. Email and phone are labelled "work".
struct NewContact {
  std::string first_name;
  std::string last_name;
  std::string organization;
  std::string email;
  std::string phone;
};

// What callers ask of the address books. The automation program reaches the store through a
// module it loads only when an operation needs contacts (address_book_module.hpp), so callers
// hold this interface rather than the store itself.
class ContactStore {
 public:
  virtual ~ContactStore() = default;

  // Every contact of every enabled address book, book by book in the registry's order.
  // Errors: unreachable, permission_denied, failed.
  virtual AddressBookResult<std::vector<Contact>> contacts() = 0;

  // Creates `contact` in the default address book, reads it back and compares its first and last
  // name; returns its uid. Errors: unreachable, permission_denied (nothing sent), failed,
  // first_name_mismatch, last_name_mismatch.
  virtual AddressBookResult<std::string> create(const NewContact& contact) = 0;
};

class AddressBook final : public ContactStore {
 public:
  AddressBook();
  ~AddressBook() override;
  AddressBook(const AddressBook&) = delete;
  AddressBook& operator=(const AddressBook&) = delete;

  AddressBookResult<std::vector<Contact>> contacts() override;
  AddressBookResult<std::string> create(const NewContact& contact) override;

 private:
  struct Connections;
  std::unique_ptr<Connections> connections_;
};

}  // namespace vask::platform::address_book
