// vask-apple-automation: serves one Apple-app operation on this desktop's mail and contacts
// stores. The request arrives on standard input; the answer leaves on standard output, or one
// line on standard error with a non-zero exit status (automation_request.hpp).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "execution/apple_apps/standin/automation_request.hpp"

int main() {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  vask::platform::address_book::AddressBook book;
  const auto outcome = vask::execution::apple_apps::standin::serve_automation_request(input, book);
  std::fwrite(outcome.standard_output.data(), 1, outcome.standard_output.size(), stdout);
  std::fwrite(outcome.standard_error.data(), 1, outcome.standard_error.size(), stderr);
  std::fflush(stdout);
  return outcome.exit_code;
}
