#include "platform/calendar_store/eds_sources.hpp"

#include <utility>

namespace vask::platform::calendar_store {
namespace {

// Seconds a connect waits for the backend to report itself online. Local calendars and task
// lists answer without being online, and where no network monitor runs the report never comes,
// so the wait is kept to its shortest.
constexpr guint32 kConnectWaitSeconds = 1;

const char* extension_of(ECalClientSourceType type) {
  return type == E_CAL_CLIENT_SOURCE_TYPE_TASKS ? E_SOURCE_EXTENSION_TASK_LIST
                                                : E_SOURCE_EXTENSION_CALENDAR;
}

}  // namespace

EdsSources::EdsSources(ECalClientSourceType type) : type_(type) {}

ESourceRegistry* EdsSources::registry(GCancellable* cancellable) {
  if (registry_ == nullptr) {
    GError* raw_error = nullptr;
    registry_.reset(e_source_registry_new_sync(cancellable, &raw_error));
    GErrorPtr error(raw_error);
  }
  return registry_.get();
}

CalendarStoreResult<std::vector<CalendarSource>> EdsSources::enabled() {
  ESourceRegistry* sources = registry(nullptr);
  if (sources == nullptr) return std::unexpected(store_error(CalendarStoreFailure::unreachable));
  GList* enabled = e_source_registry_list_enabled(sources, extension_of(type_));
  std::vector<CalendarSource> found;
  for (GList* item = enabled; item != nullptr; item = item->next) {
    auto* source = static_cast<ESource*>(item->data);
    found.push_back({text_or_empty(e_source_get_uid(source)),
                     text_or_empty(e_source_get_display_name(source))});
  }
  g_list_free_full(enabled, g_object_unref);
  return found;
}

CalendarStoreResult<GObjectPtr<ECalClient>> EdsSources::client(const std::string& uid,
                                                               GCancellable* cancellable) {
  if (const auto found = clients_.find(uid); found != clients_.end()) {
    return GObjectPtr<ECalClient>(E_CAL_CLIENT(g_object_ref(found->second.get())));
  }
  ESourceRegistry* sources = registry(cancellable);
  if (sources == nullptr) return std::unexpected(store_error(CalendarStoreFailure::unreachable));
  GObjectPtr<ESource> source(e_source_registry_ref_source(sources, uid.c_str()));
  if (source == nullptr) return std::unexpected(store_error(CalendarStoreFailure::unreachable));
  GError* raw_error = nullptr;
  EClient* connected =
      e_cal_client_connect_sync(source.get(), type_, kConnectWaitSeconds, cancellable, &raw_error);
  GErrorPtr error(raw_error);
  if (connected == nullptr) {
    const CalendarStoreFailure failure =
        failure_of(error.get(), cancellable != nullptr && g_cancellable_is_cancelled(cancellable));
    return std::unexpected(store_error(
        failure == CalendarStoreFailure::failed ? CalendarStoreFailure::unreachable : failure));
  }
  GObjectPtr<ECalClient> client(E_CAL_CLIENT(connected));
  clients_.emplace(uid, GObjectPtr<ECalClient>(E_CAL_CLIENT(g_object_ref(connected))));
  return client;
}

CalendarStoreError store_error(CalendarStoreFailure failure, bool request_sent) {
  return CalendarStoreError{failure, request_sent};
}

CalendarStoreFailure failure_of(const GError* error, bool cancelled) {
  if (cancelled || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return CalendarStoreFailure::timeout;
  }
  if (error != nullptr && error->domain == E_CLIENT_ERROR &&
      error->code == E_CLIENT_ERROR_PERMISSION_DENIED) {
    return CalendarStoreFailure::permission_denied;
  }
  return CalendarStoreFailure::failed;
}

std::string text_or_empty(const char* text) { return text == nullptr ? std::string() : text; }

CalendarTime calendar_time(ICalTime* time) {
  CalendarTime result;
  ICalTimezone* zone = i_cal_time_get_timezone(time);  // borrowed from the time
  const bool is_date = i_cal_time_is_date(time) != 0;
  if (!is_date && (i_cal_time_is_utc(time) != 0 || zone != nullptr)) {
    result.unix_seconds = static_cast<std::int64_t>(i_cal_time_as_timet_with_zone(time, zone));
    return result;
  }
  result.is_wall_time = true;
  result.wall.year = i_cal_time_get_year(time);
  result.wall.month = static_cast<unsigned>(i_cal_time_get_month(time));
  result.wall.day = static_cast<unsigned>(i_cal_time_get_day(time));
  if (!is_date) {
    result.wall.hour = static_cast<unsigned>(i_cal_time_get_hour(time));
    result.wall.minute = static_cast<unsigned>(i_cal_time_get_minute(time));
    result.wall.second = static_cast<unsigned>(i_cal_time_get_second(time));
  }
  return result;
}

GObjectPtr<ICalTime> wall_time(const CalendarWallTime& wall, ICalTimezone* zone) {
  GObjectPtr<ICalTime> time(i_cal_time_new_null_time());
  i_cal_time_set_date(time.get(), wall.year, static_cast<gint>(wall.month),
                      static_cast<gint>(wall.day));
  i_cal_time_set_time(time.get(), static_cast<gint>(wall.hour), static_cast<gint>(wall.minute),
                      static_cast<gint>(wall.second));
  i_cal_time_set_timezone(time.get(), zone);
  return time;
}

}  // namespace vask::platform::calendar_store
