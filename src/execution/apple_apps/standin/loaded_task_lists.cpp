#include "execution/apple_apps/standin/loaded_task_lists.hpp"

#include <utility>

#include "platform/calendar_store/task_list_module.hpp"

namespace vask::execution::apple_apps::standin {

namespace calendar_store = platform::calendar_store;
using calendar_store::CalendarStoreFailure;
using calendar_store::CalendarStoreResult;

namespace {

std::unexpected<calendar_store::CalendarStoreError> unreachable() {
  return std::unexpected(calendar_store::CalendarStoreError{CalendarStoreFailure::unreachable});
}

}  // namespace

LoadedTaskLists::LoadedTaskLists(std::filesystem::path module)
    : module_(std::move(module), calendar_store::kTaskListModuleEntry) {}

CalendarStoreResult<std::vector<calendar_store::CalendarSource>> LoadedTaskLists::task_lists() {
  auto* opened = module_.store();
  if (opened == nullptr) return unreachable();
  return opened->task_lists();
}

CalendarStoreResult<std::vector<calendar_store::TaskItem>> LoadedTaskLists::items(
    const std::vector<calendar_store::CalendarSource>& lists) {
  auto* opened = module_.store();
  if (opened == nullptr) return unreachable();
  return opened->items(lists);
}

CalendarStoreResult<calendar_store::TaskItem> LoadedTaskLists::create(
    const calendar_store::CalendarSource& list, const calendar_store::NewTaskItem& item) {
  auto* opened = module_.store();
  if (opened == nullptr) return unreachable();
  return opened->create(list, item);
}

CalendarStoreResult<void> LoadedTaskLists::complete(const calendar_store::TaskItem& item) {
  auto* opened = module_.store();
  if (opened == nullptr) return unreachable();
  return opened->complete(item);
}

CalendarStoreResult<void> LoadedTaskLists::remove(const calendar_store::TaskItem& item) {
  auto* opened = module_.store();
  if (opened == nullptr) return unreachable();
  return opened->remove(item);
}

}  // namespace vask::execution::apple_apps::standin
