// AddressBook over Evolution Data Server through libebook.
#include <libebook/libebook.h>

#include <map>
#include <utility>

#include "platform/address_book/address_book.hpp"
#include "platform/glib_handles.hpp"

namespace vask::platform::address_book {
namespace {

using platform::GObjectPtr;
using ErrorPtr = platform::GErrorPtr;

// Seconds a connect waits for the backend to report itself online; local books answer at once.
constexpr guint32 kConnectWaitSeconds = 1;

AddressBookFailure failure_of(const GError* error) {
  if (error != nullptr && error->domain == E_CLIENT_ERROR &&
      error->code == E_CLIENT_ERROR_PERMISSION_DENIED) {
    return AddressBookFailure::permission_denied;
  }
  return AddressBookFailure::failed;
}

std::string text_or_empty(const void* text) {
  return text == nullptr ? std::string() : std::string(static_cast<const char*>(text));
}

// The values of a multi-valued text field (emails, phones), in the card's order.
std::vector<std::string> text_list(EContact* contact, EContactField field) {
  std::vector<std::string> values;
  auto* list = static_cast<GList*>(e_contact_get(contact, field));
  for (GList* item = list; item != nullptr; item = item->next) {
    values.push_back(text_or_empty(item->data));
  }
  g_list_free_full(list, g_free);
  return values;
}

Contact contact_of(EContact* card) {
  Contact contact;
  contact.uid = text_or_empty(e_contact_get_const(card, E_CONTACT_UID));
  contact.first_name = text_or_empty(e_contact_get_const(card, E_CONTACT_GIVEN_NAME));
  contact.last_name = text_or_empty(e_contact_get_const(card, E_CONTACT_FAMILY_NAME));
  contact.full_name = text_or_empty(e_contact_get_const(card, E_CONTACT_FULL_NAME));
  if (contact.full_name.empty()) {
    contact.full_name = contact.first_name;
    if (!contact.first_name.empty() && !contact.last_name.empty()) contact.full_name += ' ';
    contact.full_name += contact.last_name;
  }
  contact.organization = text_or_empty(e_contact_get_const(card, E_CONTACT_ORG));
  contact.emails = text_list(card, E_CONTACT_EMAIL);
  contact.phones = text_list(card, E_CONTACT_TEL);
  return contact;
}

// Appends an attribute `name` labelled "work" with `value` to the card.
void append_work_value(EContact* card, const char* name, const std::string& value) {
  EVCardAttribute* attribute = e_vcard_attribute_new(nullptr, name);
  e_vcard_attribute_add_param_with_value(attribute, e_vcard_attribute_param_new(EVC_TYPE), "WORK");
  e_vcard_append_attribute_with_value(E_VCARD(card), attribute, value.c_str());
}

}  // namespace

struct AddressBook::Connections {
  GObjectPtr<ESourceRegistry> registry;
  std::map<std::string, GObjectPtr<EBookClient>> clients;  // by source uid

  ESourceRegistry* sources() {
    if (registry == nullptr) {
      GError* raw_error = nullptr;
      registry.reset(e_source_registry_new_sync(nullptr, &raw_error));
      ErrorPtr error(raw_error);
    }
    return registry.get();
  }

  // The book's client, connected on first use and kept while this object lives.
  AddressBookResult<EBookClient*> client(ESource* source) {
    const std::string uid = text_or_empty(e_source_get_uid(source));
    if (const auto found = clients.find(uid); found != clients.end()) return found->second.get();
    GError* raw_error = nullptr;
    EClient* connected = e_book_client_connect_sync(source, kConnectWaitSeconds, nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (connected == nullptr) {
      const AddressBookFailure failure = failure_of(error.get());
      return std::unexpected(failure == AddressBookFailure::failed ? AddressBookFailure::unreachable
                                                                   : failure);
    }
    EBookClient* book = E_BOOK_CLIENT(connected);
    clients.emplace(uid, GObjectPtr<EBookClient>(book));
    return book;
  }
};

AddressBook::AddressBook() : connections_(std::make_unique<Connections>()) {}

AddressBook::~AddressBook() = default;

AddressBookResult<std::vector<Contact>> AddressBook::contacts() {
  ESourceRegistry* sources = connections_->sources();
  if (sources == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  GList* enabled = e_source_registry_list_enabled(sources, E_SOURCE_EXTENSION_ADDRESS_BOOK);
  std::vector<GObjectPtr<ESource>> books;
  for (GList* item = enabled; item != nullptr; item = item->next) {
    books.emplace_back(static_cast<ESource*>(item->data));
  }
  g_list_free(enabled);

  EBookQuery* query = e_book_query_any_field_contains("");
  gchar* expression = e_book_query_to_string(query);
  e_book_query_unref(query);
  std::vector<Contact> contacts;
  AddressBookResult<std::vector<Contact>> result;
  for (const auto& book : books) {
    auto client = connections_->client(book.get());
    if (!client) {
      result = std::unexpected(client.error());
      break;
    }
    GSList* cards = nullptr;
    GError* raw_error = nullptr;
    const gboolean read = e_book_client_get_contacts_sync(*client, expression, &cards, nullptr,
                                                          &raw_error);
    ErrorPtr error(raw_error);
    if (read == 0) {
      result = std::unexpected(failure_of(error.get()));
      break;
    }
    for (GSList* item = cards; item != nullptr; item = item->next) {
      contacts.push_back(contact_of(E_CONTACT(item->data)));
    }
    g_slist_free_full(cards, g_object_unref);
  }
  g_free(expression);
  if (!result) return result;
  return contacts;
}

AddressBookResult<std::string> AddressBook::create(const NewContact& contact) {
  ESourceRegistry* sources = connections_->sources();
  if (sources == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  GObjectPtr<ESource> book(e_source_registry_ref_default_address_book(sources));
  if (book == nullptr) return std::unexpected(AddressBookFailure::unreachable);
  auto client = connections_->client(book.get());
  if (!client) return std::unexpected(client.error());

  GObjectPtr<EContact> card(e_contact_new());
  e_contact_set(card.get(), E_CONTACT_GIVEN_NAME, contact.first_name.c_str());
  e_contact_set(card.get(), E_CONTACT_FAMILY_NAME, contact.last_name.c_str());
  std::string full_name = contact.first_name;
  if (!full_name.empty() && !contact.last_name.empty()) full_name += ' ';
  full_name += contact.last_name;
  e_contact_set(card.get(), E_CONTACT_FULL_NAME, full_name.c_str());
  if (!contact.organization.empty()) {
    e_contact_set(card.get(), E_CONTACT_ORG, contact.organization.c_str());
  }
  if (!contact.email.empty()) append_work_value(card.get(), EVC_EMAIL, contact.email);
  if (!contact.phone.empty()) append_work_value(card.get(), EVC_TEL, contact.phone);

  gchar* raw_uid = nullptr;
  GError* raw_error = nullptr;
  const gboolean added = e_book_client_add_contact_sync(*client, card.get(),
                                                        E_BOOK_OPERATION_FLAG_NONE, &raw_uid,
                                                        nullptr, &raw_error);
  ErrorPtr error(raw_error);
  const std::string uid = text_or_empty(raw_uid);
  g_free(raw_uid);
  if (added == 0) return std::unexpected(failure_of(error.get()));
  if (uid.empty()) return std::unexpected(AddressBookFailure::failed);

  EContact* raw_stored = nullptr;
  if (e_book_client_get_contact_sync(*client, uid.c_str(), &raw_stored, nullptr, &raw_error) == 0) {
    ErrorPtr read_error(raw_error);
    return std::unexpected(failure_of(read_error.get()));
  }
  GObjectPtr<EContact> stored(raw_stored);
  const Contact read_back = contact_of(stored.get());
  if (read_back.first_name != contact.first_name) {
    return std::unexpected(AddressBookFailure::first_name_mismatch);
  }
  if (read_back.last_name != contact.last_name) {
    return std::unexpected(AddressBookFailure::last_name_mismatch);
  }
  return uid;
}

}  // namespace vask::platform::address_book
