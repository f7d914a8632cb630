// The task lists as a loadable module: the automation program opens it with dlopen only when an
// operation needs reminders, so that its other operations start without loading Evolution Data
// Server's libraries. The module is built beside the program.
#pragma once

#include "platform/calendar_store/task_lists.hpp"

namespace vask::platform::calendar_store {

// The module's file name, looked up in the folder of the running program.
inline constexpr char kTaskListModuleName[] = "vask-task-lists.so";

// The module's one exported function (C linkage): a new TaskLists that the caller owns and
// deletes through TaskListStore's virtual destructor.
inline constexpr char kTaskListModuleEntry[] = "vask_open_task_lists";
using OpenTaskLists = TaskListStore* (*)();

}  // namespace vask::platform::calendar_store
