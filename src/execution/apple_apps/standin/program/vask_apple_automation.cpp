// vask-apple-automation: serves one Apple-app operation on this desktop's mail and contacts
// stores. The request arrives on standard input; the answer leaves on standard output, or one
// line on standard error with a non-zero exit status (automation_request.hpp). The address books
// are loaded from the module beside this program only when the operation needs contacts.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "execution/apple_apps/standin/automation_request.hpp"
#include "execution/apple_apps/standin/loaded_address_book.hpp"
#include "platform/address_book/address_book_module.hpp"

int main() {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::error_code ignored;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
  vask::execution::apple_apps::standin::LoadedAddressBook book(
      program.parent_path() / vask::platform::address_book::kAddressBookModuleName);
  const auto outcome = vask::execution::apple_apps::standin::serve_automation_request(input, book);
  std::fwrite(outcome.standard_output.data(), 1, outcome.standard_output.size(), stdout);
  std::fwrite(outcome.standard_error.data(), 1, outcome.standard_error.size(), stderr);
  std::fflush(stdout);
  return outcome.exit_code;
}
