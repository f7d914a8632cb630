// The desktop's task lists (Evolution Data Server task-list sources, whose items are VTODO
// components, reached through libecal): lists the enabled task lists, reads their items, and
// creates, completes and removes one item. The automation program serves its reminders from
// here, through a module it loads only when an operation needs task lists
// (task_list_module.hpp), so callers hold the TaskListStore interface.
//
// Thread safety: one object serves one thread; make one per thread that needs it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar_store/calendar_store.hpp"

namespace vask::platform::calendar_store {

// One item of a task list; texts are "" where the item has none.
struct TaskItem {
  CalendarSource list;
  std::string uid;
  std::string title;                // SUMMARY
  std::string body;                 // DESCRIPTION
  std::optional<CalendarTime> due;  // DUE
  // A COMPLETED time, STATUS:COMPLETED or PERCENT-COMPLETE:100, as task views show it.
  bool completed = false;
};

// The item to create; its due time, when given, is written as a floating DUE (wall-clock time).
struct NewTaskItem {
  std::string title;
  std::string body;  // "" for none
  std::optional<CalendarWallTime> due;
};

class TaskListStore {
 public:
  virtual ~TaskListStore() = default;

  // The enabled task lists, in the registry's order. Errors: unreachable.
  virtual CalendarStoreResult<std::vector<CalendarSource>> task_lists() = 0;

  // The items of each of `lists`, list by list. An item that does not parse (no UID, or a
  // property the store could not read) is left out. Errors: unreachable, permission_denied,
  // failed.
  virtual CalendarStoreResult<std::vector<TaskItem>> items(
      const std::vector<CalendarSource>& lists) = 0;

  // Creates `item` in `list` and returns it as the store reads it back. Errors: unreachable,
  // permission_denied, refused (nothing created), failed (with request_sent: the create went
  // out, the read-back failed), not_verified (the store answered without a uid).
  virtual CalendarStoreResult<TaskItem> create(const CalendarSource& list,
                                               const NewTaskItem& item) = 0;

  // Marks the stored `item` completed now: STATUS:COMPLETED, a COMPLETED time and
  // PERCENT-COMPLETE:100. Errors: unreachable, permission_denied, failed.
  virtual CalendarStoreResult<void> complete(const TaskItem& item) = 0;

  // Removes `item` (with every instance of its uid) from its list. Errors: unreachable,
  // permission_denied, failed.
  virtual CalendarStoreResult<void> remove(const TaskItem& item) = 0;
};

class TaskLists final : public TaskListStore {
 public:
  TaskLists();
  ~TaskLists() override;
  TaskLists(const TaskLists&) = delete;
  TaskLists& operator=(const TaskLists&) = delete;

  CalendarStoreResult<std::vector<CalendarSource>> task_lists() override;
  CalendarStoreResult<std::vector<TaskItem>> items(
      const std::vector<CalendarSource>& lists) override;
  CalendarStoreResult<TaskItem> create(const CalendarSource& list,
                                       const NewTaskItem& item) override;
  CalendarStoreResult<void> complete(const TaskItem& item) override;
  CalendarStoreResult<void> remove(const TaskItem& item) override;

 private:
  struct Sources;
  std::unique_ptr<Sources> sources_;
};

}  // namespace vask::platform::calendar_store
