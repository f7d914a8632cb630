// TaskLists over Evolution Data Server through libecal.
#include <utility>

#include "platform/calendar_store/eds_sources.hpp"
#include "platform/calendar_store/task_lists.hpp"

namespace vask::platform::calendar_store {
namespace {

using ErrorPtr = platform::GErrorPtr;

bool has_property(ICalComponent* component, ICalPropertyKind kind) {
  return GObjectPtr<ICalProperty>(i_cal_component_get_first_property(component, kind)) != nullptr;
}

// Whether the item counts as done: any of the three marks a task view reads.
bool completed(ICalComponent* component) {
  if (has_property(component, I_CAL_COMPLETED_PROPERTY)) return true;
  if (i_cal_component_get_status(component) == I_CAL_STATUS_COMPLETED) return true;
  GObjectPtr<ICalProperty> percent(
      i_cal_component_get_first_property(component, I_CAL_PERCENTCOMPLETE_PROPERTY));
  return percent != nullptr && i_cal_property_get_percentcomplete(percent.get()) == 100;
}

// The DUE time with its zone looked up in the list; a zone the list does not know leaves the
// time on the wall clock.
std::optional<CalendarTime> due_of(ECalClient* client, ICalComponent* component) {
  GObjectPtr<ICalProperty> property(
      i_cal_component_get_first_property(component, I_CAL_DUE_PROPERTY));
  if (property == nullptr) return std::nullopt;
  GObjectPtr<ICalTime> time(i_cal_property_get_due(property.get()));
  if (time == nullptr) return std::nullopt;
  GObjectPtr<ICalParameter> tzid(
      i_cal_property_get_first_parameter(property.get(), I_CAL_TZID_PARAMETER));
  if (tzid != nullptr) {
    ICalTimezone* zone = nullptr;  // owned by the client
    GError* raw_error = nullptr;
    if (e_cal_client_get_timezone_sync(client, i_cal_parameter_get_tzid(tzid.get()), &zone,
                                       nullptr, &raw_error) != 0) {
      i_cal_time_set_timezone(time.get(), zone);
    }
    ErrorPtr error(raw_error);
  }
  return calendar_time(time.get());
}

// The item, or nothing when the store kept it without a UID or with a property it could not
// read (which it marks with X-LIC-ERROR).
std::optional<TaskItem> item_of(ECalClient* client, const CalendarSource& list,
                                ICalComponent* component) {
  const std::string uid = text_or_empty(i_cal_component_get_uid(component));
  if (uid.empty() || has_property(component, I_CAL_XLICERROR_PROPERTY)) return std::nullopt;
  return TaskItem{list,
                  uid,
                  text_or_empty(i_cal_component_get_summary(component)),
                  text_or_empty(i_cal_component_get_description(component)),
                  due_of(client, component),
                  completed(component)};
}

std::unexpected<CalendarStoreError> failed_with(GError* raw_error,
                                                CalendarStoreFailure otherwise,
                                                bool request_sent = false) {
  ErrorPtr error(raw_error);
  const CalendarStoreFailure failure = failure_of(error.get(), false);
  return std::unexpected(store_error(
      failure == CalendarStoreFailure::failed ? otherwise : failure, request_sent));
}

}  // namespace

struct TaskLists::Sources {
  EdsSources lists{E_CAL_CLIENT_SOURCE_TYPE_TASKS};
};

TaskLists::TaskLists() : sources_(std::make_unique<Sources>()) {}

TaskLists::~TaskLists() = default;

CalendarStoreResult<std::vector<CalendarSource>> TaskLists::task_lists() {
  return sources_->lists.enabled();
}

CalendarStoreResult<std::vector<TaskItem>> TaskLists::items(
    const std::vector<CalendarSource>& lists) {
  std::vector<TaskItem> found;
  for (const CalendarSource& list : lists) {
    auto client = sources_->lists.client(list.uid, nullptr);
    if (!client) return std::unexpected(client.error());
    GSList* components = nullptr;
    GError* raw_error = nullptr;
    if (e_cal_client_get_object_list_sync(client->get(), "#t", &components, nullptr,
                                          &raw_error) == 0) {
      return failed_with(raw_error, CalendarStoreFailure::failed);
    }
    for (GSList* each = components; each != nullptr; each = each->next) {
      auto item = item_of(client->get(), list, static_cast<ICalComponent*>(each->data));
      if (item) found.push_back(std::move(*item));
    }
    g_slist_free_full(components, g_object_unref);
  }
  return found;
}

CalendarStoreResult<TaskItem> TaskLists::create(const CalendarSource& list,
                                                const NewTaskItem& item) {
  auto client = sources_->lists.client(list.uid, nullptr);
  if (!client) return std::unexpected(client.error());
  GObjectPtr<ICalComponent> component(i_cal_component_new_vtodo());
  i_cal_component_set_summary(component.get(), item.title.c_str());
  if (!item.body.empty()) i_cal_component_set_description(component.get(), item.body.c_str());
  if (item.due) i_cal_component_set_due(component.get(), wall_time(*item.due, nullptr).get());

  gchar* raw_uid = nullptr;
  GError* raw_error = nullptr;
  const gboolean created = e_cal_client_create_object_sync(
      client->get(), component.get(), E_CAL_OPERATION_FLAG_NONE, &raw_uid, nullptr, &raw_error);
  const std::string uid = text_or_empty(raw_uid);
  g_free(raw_uid);
  if (created == 0) return failed_with(raw_error, CalendarStoreFailure::refused);
  if (uid.empty()) return std::unexpected(store_error(CalendarStoreFailure::not_verified, true));

  ICalComponent* raw_stored = nullptr;
  if (e_cal_client_get_object_sync(client->get(), uid.c_str(), nullptr, &raw_stored, nullptr,
                                   &raw_error) == 0) {
    return failed_with(raw_error, CalendarStoreFailure::failed, true);
  }
  GObjectPtr<ICalComponent> stored(raw_stored);
  auto read_back = item_of(client->get(), list, stored.get());
  if (!read_back) return std::unexpected(store_error(CalendarStoreFailure::failed, true));
  return std::move(*read_back);
}

CalendarStoreResult<void> TaskLists::complete(const TaskItem& item) {
  auto client = sources_->lists.client(item.list.uid, nullptr);
  if (!client) return std::unexpected(client.error());
  ICalComponent* raw_stored = nullptr;
  GError* raw_error = nullptr;
  if (e_cal_client_get_object_sync(client->get(), item.uid.c_str(), nullptr, &raw_stored, nullptr,
                                   &raw_error) == 0) {
    return failed_with(raw_error, CalendarStoreFailure::failed);
  }
  // The component takes the stored one over.
  GObjectPtr<ECalComponent> stored(e_cal_component_new_from_icalcomponent(raw_stored));
  if (stored == nullptr) return std::unexpected(store_error(CalendarStoreFailure::failed));
  GObjectPtr<ICalTime> now(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
  e_cal_component_set_status(stored.get(), I_CAL_STATUS_COMPLETED);
  e_cal_component_set_completed(stored.get(), now.get());
  e_cal_component_set_percent_complete(stored.get(), 100);
  if (e_cal_client_modify_object_sync(client->get(), e_cal_component_get_icalcomponent(stored.get()),
                                      E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                      &raw_error) == 0) {
    return failed_with(raw_error, CalendarStoreFailure::failed);
  }
  return {};
}

CalendarStoreResult<void> TaskLists::remove(const TaskItem& item) {
  auto client = sources_->lists.client(item.list.uid, nullptr);
  if (!client) return std::unexpected(client.error());
  GError* raw_error = nullptr;
  if (e_cal_client_remove_object_sync(client->get(), item.uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL,
                                      E_CAL_OPERATION_FLAG_NONE, nullptr, &raw_error) == 0) {
    return failed_with(raw_error, CalendarStoreFailure::failed);
  }
  return {};
}

}  // namespace vask::platform::calendar_store
