// The entry point of the loadable task-list module (task_list_module.hpp).
#include <type_traits>

#include "platform/calendar_store/task_list_module.hpp"

extern "C" [[gnu::visibility("default")]] vask::platform::calendar_store::TaskListStore*
vask_open_task_lists() {
  return new vask::platform::calendar_store::TaskLists();
}

static_assert(std::is_same_v<decltype(&vask_open_task_lists),
                             vask::platform::calendar_store::OpenTaskLists>);
