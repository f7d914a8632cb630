// vask-apple-automation: serves one Apple-app operation on this desktop's stores. The request
// arrives on standard input; the answer leaves on standard output, or one line on standard error
// with a non-zero exit status (automation_request.hpp). The address books and the task lists are
// loaded from the modules beside this program only when the operation needs contacts or
// reminders.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "execution/apple_apps/standin/automation_request.hpp"
#include "execution/apple_apps/standin/loaded_address_book.hpp"
#include "execution/apple_apps/standin/loaded_task_lists.hpp"
#include "platform/address_book/address_book_module.hpp"
#include "platform/calendar_store/task_list_module.hpp"

int main() {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::error_code ignored;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
  vask::execution::apple_apps::standin::LoadedAddressBook book(
      program.parent_path() / vask::platform::address_book::kAddressBookModuleName);
  vask::execution::apple_apps::standin::LoadedTaskLists task_lists(
      program.parent_path() / vask::platform::calendar_store::kTaskListModuleName);
  const auto outcome =
      vask::execution::apple_apps::standin::serve_automation_request(input, book, task_lists);
  std::fwrite(outcome.standard_output.data(), 1, outcome.standard_output.size(), stdout);
  std::fwrite(outcome.standard_error.data(), 1, outcome.standard_error.size(), stderr);
  std::fflush(stdout);
  return outcome.exit_code;
}
