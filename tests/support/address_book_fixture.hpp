// Address books written for the desktop's address-book store, inside
// tests/support/run_with_calendar_store.sh only (anywhere else these throw, so no test can touch a
// user's contacts). The contacts come from the .vcf files in tests/support/contacts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vask::test_support {

// The folder of the .vcf fixtures (ann.vcf: "Ann Lee"; bob.vcf: "Bob"; cy.vcf: "Cy Young", with a
// phone and no e-mail address).
std::filesystem::path contact_fixture_folder();

// Writes an enabled local address book `uid` titled `title`; call before the store starts.
void write_local_address_book(const std::string& uid, const std::string& title);

// Adds the contacts of the .vcf `files` to the address book `uid` through the running store.
void add_vcards(const std::string& uid, const std::vector<std::filesystem::path>& files);

// Writes the test book "vask-test-book" and adds ann.vcf, bob.vcf and cy.vcf to it.
void write_fixture_address_book();

}  // namespace vask::test_support
