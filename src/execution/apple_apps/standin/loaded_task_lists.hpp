// The desktop's task lists reached through the loadable module (task_list_module.hpp), opened on
// the first call: a run that never asks for reminders never loads the task-list libraries.
//
// Thread safety: one object serves one thread.
#pragma once

#include <filesystem>

#include "execution/apple_apps/standin/loaded_module.hpp"
#include "platform/calendar_store/task_lists.hpp"

namespace vask::execution::apple_apps::standin {

class LoadedTaskLists final : public platform::calendar_store::TaskListStore {
 public:
  // `module` is the module's absolute path; nothing is opened yet.
  explicit LoadedTaskLists(std::filesystem::path module);
  LoadedTaskLists(const LoadedTaskLists&) = delete;
  LoadedTaskLists& operator=(const LoadedTaskLists&) = delete;

  // As TaskListStore; a module that cannot be opened is "unreachable".
  platform::calendar_store::CalendarStoreResult<std::vector<platform::calendar_store::CalendarSource>>
  task_lists() override;
  platform::calendar_store::CalendarStoreResult<std::vector<platform::calendar_store::TaskItem>>
  items(const std::vector<platform::calendar_store::CalendarSource>& lists) override;
  platform::calendar_store::CalendarStoreResult<platform::calendar_store::TaskItem> create(
      const platform::calendar_store::CalendarSource& list,
      const platform::calendar_store::NewTaskItem& item) override;
  platform::calendar_store::CalendarStoreResult<void> complete(
      const platform::calendar_store::TaskItem& item) override;
  platform::calendar_store::CalendarStoreResult<void> remove(
      const platform::calendar_store::TaskItem& item) override;

 private:
  LoadedModule<platform::calendar_store::TaskListStore> module_;
};

}  // namespace vask::execution::apple_apps::standin
