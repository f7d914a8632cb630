// One run of the automation program: reads the request (one JSON object: "request", the resolved
// Apple-app record; "mailRoot", "sendmailPath", "notesRoot" and "picturesRoot", absolute paths; for
// a note creation "notesStep" ("enumerate", "create" or "readBack", which names "noteId")),
// performs the operation and says what to print and how to exit. Mail, notes, reminders,
// contacts, photos and music are served.
#pragma once

#include <string>
#include <string_view>

#include "platform/address_book/address_book.hpp"
#include "platform/calendar_store/task_lists.hpp"

namespace vask::execution::apple_apps::standin {

struct AutomationOutcome {
  int exit_code = 0;
  std::string standard_output;  // the answer, on success
  std::string standard_error;   // one line ending in a line feed, on failure
};

// Serves one request text. `book` is asked only by contacts operations and by mail recipients
// that are contact names, `task_lists` only by reminders operations. Exit 2 when the request
// cannot be read.
AutomationOutcome serve_automation_request(std::string_view input,
                                           platform::address_book::ContactStore& book,
                                           platform::calendar_store::TaskListStore& task_lists);

}  // namespace vask::execution::apple_apps::standin
