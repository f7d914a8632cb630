// CalendarStore over Evolution Data Server through libecal.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#include "foundation/guarded_mutex.hpp"
#include "platform/calendar_store/calendar_store.hpp"
#include "platform/calendar_store/eds_sources.hpp"

namespace vask::platform::calendar_store {
namespace {

using platform::GObjectPtr;
using ErrorPtr = platform::GErrorPtr;

// A GCancellable cancelled when `deadline` passes, by a watcher thread that ends with it.
class DeadlineCancellable {
 public:
  explicit DeadlineCancellable(std::chrono::steady_clock::time_point deadline)
      : cancellable_(g_cancellable_new()) {
    GCancellable* cancellable = cancellable_.get();
    watcher_ = std::jthread([this, cancellable, deadline](std::stop_token stop) {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, stop, deadline, [] { return false; })) {
        if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
      }
    });
  }
  ~DeadlineCancellable() {
    watcher_.request_stop();
    watcher_.join();
  }
  DeadlineCancellable(const DeadlineCancellable&) = delete;
  DeadlineCancellable& operator=(const DeadlineCancellable&) = delete;

  GCancellable* get() const { return cancellable_.get(); }
  bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()) != 0; }

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread watcher_;
};

struct InstanceSink {
  const CalendarSource* calendar;
  std::vector<CalendarInstance>* instances;
};

gboolean collect_instance(ICalComponent* component, ICalTime* start, ICalTime* end,
                          gpointer data, GCancellable*, GError**) {
  const auto* sink = static_cast<InstanceSink*>(data);
  CalendarInstance instance;
  instance.calendar = *sink->calendar;
  instance.event_uid = text_or_empty(i_cal_component_get_uid(component));
  instance.title = text_or_empty(i_cal_component_get_summary(component));
  instance.location = text_or_empty(i_cal_component_get_location(component));
  instance.start = calendar_time(start);
  instance.end = calendar_time(end);
  sink->instances->push_back(std::move(instance));
  return TRUE;
}

// Whether the DTSTART or DTEND property of `component` holds exactly `wall` in zone `tzid`.
bool time_property_matches(ICalComponent* component, ICalPropertyKind kind,
                           const CalendarWallTime& wall, std::string_view tzid) {
  GObjectPtr<ICalProperty> property(i_cal_component_get_first_property(component, kind));
  if (property == nullptr) return false;
  GObjectPtr<ICalParameter> zone(
      i_cal_property_get_first_parameter(property.get(), I_CAL_TZID_PARAMETER));
  if (zone == nullptr || text_or_empty(i_cal_parameter_get_tzid(zone.get())) != tzid) {
    return false;
  }
  GObjectPtr<ICalValue> value(i_cal_property_get_value(property.get()));
  if (value == nullptr) return false;
  GObjectPtr<ICalTime> time(i_cal_value_get_datetime(value.get()));
  if (time == nullptr || i_cal_time_is_date(time.get()) != 0) return false;
  const CalendarWallTime found{i_cal_time_get_year(time.get()),
                               static_cast<unsigned>(i_cal_time_get_month(time.get())),
                               static_cast<unsigned>(i_cal_time_get_day(time.get())),
                               static_cast<unsigned>(i_cal_time_get_hour(time.get())),
                               static_cast<unsigned>(i_cal_time_get_minute(time.get())),
                               static_cast<unsigned>(i_cal_time_get_second(time.get()))};
  return found == wall;
}

bool read_back_matches(ICalComponent* component, const NewCalendarEvent& event,
                       std::string_view tzid) {
  return text_or_empty(i_cal_component_get_summary(component)) == event.title &&
         time_property_matches(component, I_CAL_DTSTART_PROPERTY, event.start, tzid) &&
         time_property_matches(component, I_CAL_DTEND_PROPERTY, event.end, tzid) &&
         text_or_empty(i_cal_component_get_location(component)) == event.location &&
         text_or_empty(i_cal_component_get_description(component)) == event.notes;
}

}  // namespace

struct CalendarStore::Connections {
  foundation::GuardedMutex<EdsSources> sources{std::in_place, E_CAL_CLIENT_SOURCE_TYPE_EVENTS};

  // A new reference to the calendar's client, connected on first use.
  CalendarStoreResult<GObjectPtr<ECalClient>> client(const std::string& uid,
                                                     GCancellable* cancellable) {
    auto guard = sources.lock();
    if (!guard) return std::unexpected(store_error(CalendarStoreFailure::failed));
    return (*guard)->client(uid, cancellable);
  }
};

CalendarStore::CalendarStore(CalendarStoreOptions options)
    : options_(std::move(options)), connections_(std::make_unique<Connections>()) {}

CalendarStore::~CalendarStore() = default;

CalendarStoreResult<std::vector<CalendarSource>> CalendarStore::calendars() {
  auto guard = connections_->sources.lock();
  if (!guard) return std::unexpected(store_error(CalendarStoreFailure::failed));
  return (*guard)->enabled();
}

CalendarStoreResult<std::vector<CalendarInstance>> CalendarStore::read_instances(
    const std::vector<CalendarSource>& calendars, std::int64_t start_unix_seconds,
    std::int64_t end_unix_seconds, std::chrono::steady_clock::time_point deadline) {
  const DeadlineCancellable limit(deadline);
  std::vector<CalendarInstance> instances;
  for (const CalendarSource& calendar : calendars) {
    auto client = connections_->client(calendar.uid, limit.get());
    if (!client) return std::unexpected(client.error());
    InstanceSink sink{&calendar, &instances};
    e_cal_client_generate_instances_sync(client->get(), static_cast<time_t>(start_unix_seconds),
                                         static_cast<time_t>(end_unix_seconds), limit.get(),
                                         collect_instance, &sink);
    // The expansion reports no error of its own; a cancelled one may have stopped early.
    if (limit.expired()) return std::unexpected(store_error(CalendarStoreFailure::timeout));
  }
  return instances;
}

CalendarStoreResult<std::string> CalendarStore::create_event(const NewCalendarEvent& event) {
  const DeadlineCancellable limit(std::chrono::steady_clock::now() + options_.create_limit);
  auto listed = calendars();
  if (!listed) return std::unexpected(listed.error());
  const auto target = std::ranges::find(*listed, event.calendar_title, &CalendarSource::title);
  if (target == listed->end()) {
    return std::unexpected(store_error(CalendarStoreFailure::no_such_calendar));
  }
  auto client = connections_->client(target->uid, limit.get());
  if (!client) return std::unexpected(client.error());

  ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(event.zone_name.c_str());
  if (zone == nullptr) return std::unexpected(store_error(CalendarStoreFailure::failed));
  const std::string tzid = text_or_empty(i_cal_timezone_get_tzid(zone));
  GError* raw_error = nullptr;
  if (e_cal_client_add_timezone_sync(client->get(), zone, limit.get(), &raw_error) == 0) {
    ErrorPtr error(raw_error);
    return std::unexpected(store_error(failure_of(error.get(), limit.expired())));
  }

  GObjectPtr<ICalComponent> component(i_cal_component_new_vevent());
  i_cal_component_set_summary(component.get(), event.title.c_str());
  i_cal_component_set_dtstart(component.get(), wall_time(event.start, zone).get());
  i_cal_component_set_dtend(component.get(), wall_time(event.end, zone).get());
  if (!event.location.empty()) i_cal_component_set_location(component.get(), event.location.c_str());
  if (!event.notes.empty()) i_cal_component_set_description(component.get(), event.notes.c_str());

  gchar* raw_uid = nullptr;
  const gboolean created = e_cal_client_create_object_sync(
      client->get(), component.get(), E_CAL_OPERATION_FLAG_NONE, &raw_uid, limit.get(), &raw_error);
  const std::string uid = text_or_empty(raw_uid);
  g_free(raw_uid);
  if (created == 0) {
    ErrorPtr error(raw_error);
    // Stopped at the limit the request may still have been carried out; any other error is
    // the store's answer refusing it.
    if (limit.expired() || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return std::unexpected(store_error(CalendarStoreFailure::timeout, true));
    }
    const CalendarStoreFailure failure = failure_of(error.get(), false);
    return std::unexpected(store_error(failure == CalendarStoreFailure::failed
                                           ? CalendarStoreFailure::refused
                                           : failure));
  }
  if (options_.after_create) options_.after_create();
  if (limit.expired()) return std::unexpected(store_error(CalendarStoreFailure::timeout, true));
  if (uid.empty()) return std::unexpected(store_error(CalendarStoreFailure::not_verified, true));

  ICalComponent* raw_stored = nullptr;
  if (e_cal_client_get_object_sync(client->get(), uid.c_str(), nullptr, &raw_stored, limit.get(),
                                   &raw_error) == 0) {
    ErrorPtr error(raw_error);
    return std::unexpected(store_error(failure_of(error.get(), limit.expired()), true));
  }
  GObjectPtr<ICalComponent> stored(raw_stored);
  if (!read_back_matches(stored.get(), event, tzid)) {
    return std::unexpected(store_error(CalendarStoreFailure::failed, true));
  }
  return uid;
}

std::shared_ptr<CalendarStore> process_calendar_store() {
  static const std::shared_ptr<CalendarStore> store = std::make_shared<CalendarStore>();
  return store;
}

}  // namespace vask::platform::calendar_store
