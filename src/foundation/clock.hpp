// Wall-clock time as whole milliseconds since the Unix epoch, saturating instead of failing.
// The free functions are the production entry points; code whose behaviour depends on the passing
// of time (expiries, leases) takes a Clock so that tests can move time by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vask::foundation {

__extension__ typedef unsigned __int128 UnixMillis128;

// Milliseconds of `time` since the epoch (whole seconds x 1000 + whole milliseconds of the
// fraction). A time before the epoch gives 0; a count too large for the type gives its maximum.
std::int64_t unix_ms_i64_at(std::chrono::system_clock::time_point time);
std::uint64_t unix_ms_u64_at(std::chrono::system_clock::time_point time);
UnixMillis128 unix_ms_u128_at(std::chrono::system_clock::time_point time);

// The same conversions applied to the current wall-clock time. Never fail.
std::int64_t unix_time_ms_i64();
std::uint64_t unix_time_ms_u64();
// Only for making temporary names unique.
UnixMillis128 unix_time_ms_u128();

// A source of the current Unix time in milliseconds. Implementations are thread-safe.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_unix_ms() const = 0;
};

// Reads the wall clock through unix_time_ms_i64().
class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override;
};

// A clock that stands still until a test sets or advances it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_unix_ms) : now_(start_unix_ms) {}

  std::int64_t now_unix_ms() const override;
  void set(std::int64_t unix_ms);
  // Moves the clock by `delta_ms` (may be negative), saturating at the limits of int64.
  void advance(std::int64_t delta_ms);

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace vask::foundation
