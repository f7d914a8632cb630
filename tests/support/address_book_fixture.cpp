#include "support/address_book_fixture.hpp"

#include <libebook/libebook.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/calendar_store_fixture.hpp"

namespace vask::test_support {

std::filesystem::path contact_fixture_folder() { return VASK_CONTACT_FIXTURE_DIR; }

void write_local_address_book(const std::string& uid, const std::string& title) {
  if (!in_calendar_store_harness()) {
    throw std::logic_error("address books are written only inside run_with_calendar_store.sh");
  }
  const std::filesystem::path sources =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "evolution" / "sources";
  std::filesystem::create_directories(sources);
  std::ofstream(sources / (uid + ".source"))
      << "[Data Source]\nDisplayName=" << title << "\nEnabled=true\nParent=local-stub\n\n"
      << "[Address Book]\nBackendName=local\n";
}

void add_vcards(const std::string& uid, const std::vector<std::filesystem::path>& files) {
  if (!in_calendar_store_harness()) {
    throw std::logic_error("address books are written only inside run_with_calendar_store.sh");
  }
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  if (registry == nullptr) throw std::runtime_error("no source registry");
  ESource* source = e_source_registry_ref_source(registry, uid.c_str());
  if (source == nullptr) throw std::runtime_error("no address book " + uid);
  EClient* client = e_book_client_connect_sync(source, 1, nullptr, &error);
  g_object_unref(source);
  g_object_unref(registry);
  if (client == nullptr) throw std::runtime_error("address book did not connect");
  for (const auto& file : files) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EContact* contact = e_contact_new_from_vcard(text.str().c_str());
    const gboolean added = e_book_client_add_contact_sync(
        E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
    g_object_unref(contact);
    if (added == 0) {
      g_object_unref(client);
      throw std::runtime_error("contact not added: " + file.string());
    }
  }
  g_object_unref(client);
}

void write_fixture_address_book() {
  write_local_address_book("vask-test-book", "Test contacts");
  const auto folder = contact_fixture_folder();
  add_vcards("vask-test-book", {folder / "ann.vcf", folder / "bob.vcf", folder / "cy.vcf"});
}

}  // namespace vask::test_support
