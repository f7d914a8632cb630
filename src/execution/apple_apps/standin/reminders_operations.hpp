// The reminders operations of the automation program on the desktop's task lists
// (platform/calendar_store/task_lists.hpp): read, create, complete and delete. A reminder is one
// item of an enabled task list; its id is the item's UID and its list is named by the task
// list's display name (the first list of that name when several share it). Each returns the
// answer text or the failure line.
#pragma once

#include <string>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"
#include "platform/calendar_store/task_lists.hpp"

namespace vask::execution::apple_apps::standin {

// Rows of id, list name, title, body, due time ("" when none) and "true" or "false" for
// completed; from the list named `list`, else from every enabled list, list by list; only the
// completed or only the open ones when `completed` is given; at most `maxReminders`. A floating
// or all-day due time reads as local wall-clock time ("2024-02-29T23:59:59"), one with a zone as
// that instant in the host's zone with its offset. Errors: "reminder list not found"; no task
// lists to reach ("reminder lists unavailable", exit 69).
StandinResult<std::string> read_reminders(const contracts::resolved::RemindersRead& request,
                                          platform::calendar_store::TaskListStore& store);

// Creates the reminder in the list named `list`, due at `dueLocalIso` as floating local time
// when given, and checks title and body as stored; answers its id. Errors: "invalid ISO date"
// (nothing created), "reminder list not found", "reminder title mismatch",
// "reminder body mismatch", no task lists (exit 69).
StandinResult<std::string> create_reminder(const contracts::resolved::RemindersCreate& request,
                                           platform::calendar_store::TaskListStore& store);

// Completes the one reminder with that id and checks it reads back completed. Errors:
// "reminder binding not unique", "reminder complete failed", no task lists (exit 69).
StandinResult<std::string> complete_reminder(const contracts::resolved::RemindersComplete& request,
                                             platform::calendar_store::TaskListStore& store);

// Deletes the one reminder with that id and checks no reminder has it any more. Errors:
// "reminder binding not unique", "reminder delete failed", no task lists (exit 69).
StandinResult<std::string> delete_reminder(const contracts::resolved::RemindersDelete& request,
                                           platform::calendar_store::TaskListStore& store);

}  // namespace vask::execution::apple_apps::standin
