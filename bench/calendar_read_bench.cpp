// A warm read of one day from a calendar of 2,000 events (100 of them weekly) through the
// calendar executor, against the store's own recurrence expansion of the same day. CalendarRead
// reports cost_vs_store_expansion: its time per read divided by StoreExpansion's time per
// expansion, which runs first in the same process. Run it through
// tests/support/run_with_calendar_store.sh, which gives it a private calendar store.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libecal/libecal.h>

#include <chrono>
#include <memory>
#include <string>

#include "execution/apple/calendar_capabilities.hpp"
#include "execution/apple/calendar_resolution.hpp"
#include "platform/calendar_store/calendar_store.hpp"
#include "support/calendar_store_fixture.hpp"

namespace vask::execution::apple {
namespace {

// 2026-03-24 in Paris, the day read.
constexpr time_t kDayStart = 1774306800;
constexpr time_t kDayEnd = kDayStart + 86400;

bool write_fixture() {
  if (!test_support::in_calendar_store_harness()) return false;
  static const bool written = [] {
    std::string events;
    for (int i = 0; i < 2000; ++i) {
      const int day = i % 380;
      const int hour = 8 + (i / 380) % 10;
      const std::chrono::year_month_day ymd{
          std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} + std::chrono::days(day)};
      const std::string date =
          fmt::format("{}{:02}{:02}", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
      events += test_support::vevent(
          fmt::format("event-{}", i), fmt::format("Event {}", i),
          fmt::format(";TZID=Europe/Paris:{}T{:02}0000", date, hour),
          fmt::format(";TZID=Europe/Paris:{}T{:02}3000", date, hour),
          i % 20 == 0 ? "RRULE:FREQ=WEEKLY\n" : "");
    }
    test_support::write_local_calendar("bench", "Bench", events);
    return true;
  }();
  return written;
}

double expansion_seconds = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

gboolean count_instance(ICalComponent*, ICalTime*, ICalTime*, gpointer data, GCancellable*,
                        GError**) {
  ++*static_cast<int*>(data);
  return TRUE;
}

void StoreExpansion(benchmark::State& state) {
  if (!write_fixture()) return state.SkipWithError("not inside run_with_calendar_store.sh");
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
  if (registry == nullptr) return state.SkipWithError("the calendar store did not start");
  ESource* source = e_source_registry_ref_source(registry, "bench");
  EClient* client = source == nullptr ? nullptr
                                      : e_cal_client_connect_sync(
                                            source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 1, nullptr,
                                            nullptr);
  if (client == nullptr) return state.SkipWithError("the bench calendar did not connect");
  int count = 0;
  e_cal_client_generate_instances_sync(E_CAL_CLIENT(client), kDayStart, kDayEnd, nullptr,
                                       count_instance, &count);  // warm
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    count = 0;
    e_cal_client_generate_instances_sync(E_CAL_CLIENT(client), kDayStart, kDayEnd, nullptr,
                                         count_instance, &count);
    benchmark::DoNotOptimize(count);
  }
  expansion_seconds = seconds_since(start) / static_cast<double>(state.iterations());
  state.counters["instances"] = count;
  g_object_unref(client);
  g_object_unref(source);
  g_object_unref(registry);
}
BENCHMARK(StoreExpansion)->Unit(benchmark::kMillisecond);

void CalendarRead(benchmark::State& state) {
  if (!write_fixture()) return state.SkipWithError("not inside run_with_calendar_store.sh");
  const AppleCalendarExecutor executor(
      kAppleCalendarReadExecutorId,
      {std::make_shared<platform::calendar_store::CalendarStore>(),
       std::make_shared<foundation::SystemClock>(),
       [] { return platform::TimeZone::named("Europe/Paris").value(); }});
  AppleCalendarReadRequest request;
  request.calendar_name = "Bench";
  request.start_local_iso = "2026-03-24T00:00:00";
  request.end_local_iso = "2026-03-25T00:00:00";
  const foundation::SystemClock clock;
  auto call = resolve_apple_calendar_read(
      AppleEffectContext::create("bench", "bench", "bench").value(), request, clock,
      platform::TimeZone::named("Europe/Paris").value());
  if (!call) return state.SkipWithError("the read did not resolve");
  if (!executor.execute(call->effect, call->arguments)) {  // warm: connects the client
    return state.SkipWithError("the read failed");
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto result = executor.execute(call->effect, call->arguments);
    if (!result) return state.SkipWithError(result.error().code.c_str());
    benchmark::DoNotOptimize(result);
  }
  const double read_seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (expansion_seconds > 0.0) {
    state.counters["cost_vs_store_expansion"] = read_seconds / expansion_seconds;
  }
}
BENCHMARK(CalendarRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::execution::apple
