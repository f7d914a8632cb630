#include "execution/apple_apps/standin/reminders_operations.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "execution/apple_apps/standin/answer_text.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

namespace calendar_store = platform::calendar_store;
using calendar_store::CalendarSource;
using calendar_store::CalendarStoreFailure;
using calendar_store::TaskItem;
using calendar_store::TaskListStore;

StandinFailure task_list_failure(const calendar_store::CalendarStoreError& error) {
  switch (error.failure) {
    case CalendarStoreFailure::unreachable:
      return {StandinExit::unavailable, "reminder lists unavailable"};
    case CalendarStoreFailure::permission_denied:
      return {StandinExit::failed, kNotPermitted};
    default:
      return {StandinExit::failed, "reminder store operation failed"};
  }
}

template <class T>
StandinResult<T> or_failure(calendar_store::CalendarStoreResult<T> result) {
  if (!result) return std::unexpected(task_list_failure(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// The first enabled list with exactly that display name.
StandinResult<CalendarSource> named_list(TaskListStore& store, const std::string& name) {
  auto lists = or_failure(store.task_lists());
  if (!lists) return std::unexpected(lists.error());
  const auto found = std::ranges::find(*lists, name, &CalendarSource::title);
  if (found == lists->end()) return standin_failure("reminder list not found");
  return *found;
}

StandinResult<std::vector<TaskItem>> reminders_with_id(TaskListStore& store,
                                                       std::string_view id) {
  auto lists = or_failure(store.task_lists());
  if (!lists) return std::unexpected(lists.error());
  auto items = or_failure(store.items(*lists));
  if (!items) return std::unexpected(items.error());
  std::erase_if(*items, [&](const TaskItem& item) { return item.uid != id; });
  return std::move(*items);
}

StandinResult<TaskItem> the_one_reminder(TaskListStore& store, std::string_view id) {
  auto found = reminders_with_id(store, id);
  if (!found) return std::unexpected(found.error());
  if (found->size() != 1) return standin_failure("reminder binding not unique");
  return std::move(found->front());
}

bool read_number(std::string_view text, std::size_t at, std::size_t length, unsigned& value) {
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + length, value);
  return error == std::errc() && end == first + length;
}

// "YYYY-MM-DDTHH:MM:SS" naming a real date and time of day, as the date reader takes it.
std::optional<calendar_store::CalendarWallTime> local_due(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  unsigned year = 0;
  calendar_store::CalendarWallTime wall;
  if (!read_number(text, 0, 4, year) || !read_number(text, 5, 2, wall.month) ||
      !read_number(text, 8, 2, wall.day) || !read_number(text, 11, 2, wall.hour) ||
      !read_number(text, 14, 2, wall.minute) || !read_number(text, 17, 2, wall.second)) {
    return std::nullopt;
  }
  wall.year = static_cast<int>(year);
  const std::chrono::year_month_day date{std::chrono::year(wall.year),
                                         std::chrono::month(wall.month),
                                         std::chrono::day(wall.day)};
  if (!date.ok() || wall.hour > 23 || wall.minute > 59 || wall.second > 59) return std::nullopt;
  return wall;
}

std::string due_text(const calendar_store::CalendarTime& due) {
  if (!due.is_wall_time) return iso_local_time(due.unix_seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", due.wall.year, due.wall.month,
                due.wall.day, due.wall.hour, due.wall.minute, due.wall.second);
  return text;
}

}  // namespace

StandinResult<std::string> read_reminders(const contracts::resolved::RemindersRead& request,
                                          TaskListStore& store) {
  std::vector<CalendarSource> lists;
  if (request.list) {
    auto named = named_list(store, *request.list);
    if (!named) return std::unexpected(named.error());
    lists.push_back(std::move(*named));
  } else {
    auto enabled = or_failure(store.task_lists());
    if (!enabled) return std::unexpected(enabled.error());
    lists = std::move(*enabled);
  }
  auto items = or_failure(store.items(lists));
  if (!items) return std::unexpected(items.error());
  std::vector<AnswerRow> rows;
  for (const TaskItem& item : *items) {
    if (rows.size() >= request.max_reminders) break;
    if (request.completed && *request.completed != item.completed) continue;
    rows.push_back({item.uid, item.list.title, item.title, item.body,
                    item.due ? due_text(*item.due) : "", item.completed ? "true" : "false"});
  }
  return join_rows(rows);
}

StandinResult<std::string> create_reminder(const contracts::resolved::RemindersCreate& request,
                                           TaskListStore& store) {
  calendar_store::NewTaskItem item{request.title, request.body.value_or(""), std::nullopt};
  if (request.due_local_iso) {
    item.due = local_due(*request.due_local_iso);
    if (!item.due) return standin_failure("invalid ISO date");
  }
  auto list = named_list(store, request.list);
  if (!list) return std::unexpected(list.error());
  auto stored = or_failure(store.create(*list, item));
  if (!stored) return std::unexpected(stored.error());
  if (stored->title != item.title) return standin_failure("reminder title mismatch");
  if (stored->body != item.body) return standin_failure("reminder body mismatch");
  return write_answer(request.binding, stored->uid);
}

StandinResult<std::string> complete_reminder(const contracts::resolved::RemindersComplete& request,
                                             TaskListStore& store) {
  auto reminder = the_one_reminder(store, request.reminder_id);
  if (!reminder) return std::unexpected(reminder.error());
  if (auto done = or_failure(store.complete(*reminder)); !done) {
    return std::unexpected(done.error());
  }
  auto stored = the_one_reminder(store, request.reminder_id);
  if (!stored) return std::unexpected(stored.error());
  if (!stored->completed) return standin_failure("reminder complete failed");
  return write_answer(request.binding, request.reminder_id);
}

StandinResult<std::string> delete_reminder(const contracts::resolved::RemindersDelete& request,
                                           TaskListStore& store) {
  auto reminder = the_one_reminder(store, request.reminder_id);
  if (!reminder) return std::unexpected(reminder.error());
  if (auto removed = or_failure(store.remove(*reminder)); !removed) {
    return std::unexpected(removed.error());
  }
  auto left = reminders_with_id(store, request.reminder_id);
  if (!left) return std::unexpected(left.error());
  if (!left->empty()) return standin_failure("reminder delete failed");
  return write_answer(request.binding, request.reminder_id);
}

}  // namespace vask::execution::apple_apps::standin
