#include "foundation/clock.hpp"

#include <limits>

namespace vask::foundation {

namespace {

// Whole milliseconds since the epoch, 0 for times before it. The time point's own range always fits
// in 128 bits, so the narrower results saturate from this one value.
UnixMillis128 whole_ms_since_epoch(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  if (since.count() < 0) {
    return 0;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return static_cast<UnixMillis128>(ms);
}

template <class T>
T saturate(UnixMillis128 ms) {
  constexpr auto limit = static_cast<UnixMillis128>(std::numeric_limits<T>::max());
  return ms > limit ? std::numeric_limits<T>::max() : static_cast<T>(ms);
}

}  // namespace

std::int64_t unix_ms_i64_at(std::chrono::system_clock::time_point time) {
  return saturate<std::int64_t>(whole_ms_since_epoch(time));
}

std::uint64_t unix_ms_u64_at(std::chrono::system_clock::time_point time) {
  return saturate<std::uint64_t>(whole_ms_since_epoch(time));
}

UnixMillis128 unix_ms_u128_at(std::chrono::system_clock::time_point time) {
  return whole_ms_since_epoch(time);
}

std::int64_t unix_time_ms_i64() { return unix_ms_i64_at(std::chrono::system_clock::now()); }

std::uint64_t unix_time_ms_u64() { return unix_ms_u64_at(std::chrono::system_clock::now()); }

UnixMillis128 unix_time_ms_u128() { return unix_ms_u128_at(std::chrono::system_clock::now()); }

std::int64_t SystemClock::now_unix_ms() const { return unix_time_ms_i64(); }

std::int64_t ManualClock::now_unix_ms() const { return now_.load(); }

void ManualClock::set(std::int64_t unix_ms) { now_.store(unix_ms); }

void ManualClock::advance(std::int64_t delta_ms) {
  std::int64_t current = now_.load();
  std::int64_t next = 0;
  do {
    if (__builtin_add_overflow(current, delta_ms, &next)) {
      next = delta_ms > 0 ? std::numeric_limits<std::int64_t>::max()
                          : std::numeric_limits<std::int64_t>::min();
    }
  } while (!now_.compare_exchange_weak(current, next));
}

}  // namespace vask::foundation
