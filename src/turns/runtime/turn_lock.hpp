// The runtime's turn lock: held for a whole chat turn, a mod lifecycle operation, the hidden-window
// model release and the shut-down of the local models, so that these never overlap. A waiter may
// give up when its cancellation token is cancelled or its deadline passes. Like the guarded locks
// of foundation, it breaks for good when an exception escapes while it is held.
//
// Thread safety: every member may be called from any thread. Not re-entrant.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vask::turns::runtime {

enum class TurnLockRefusal {
  broken,     // an exception escaped while the lock was held
  cancelled,  // the waiter's stop token was requested
  timed_out,  // the waiter's deadline passed
};

class TurnLock {
 public:
  // Holds the lock until destroyed. Move-only.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

   private:
    friend class TurnLock;
    explicit Guard(TurnLock* lock) noexcept;
    TurnLock* lock_;
    int uncaught_at_acquire_;
  };

  TurnLock() = default;
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;

  // Waits until the lock is free, `stop` is requested or `deadline` passes (no deadline: as long
  // as needed). A stop already requested refuses at once, even when the lock is free.
  std::expected<Guard, TurnLockRefusal> acquire(
      std::stop_token stop = {},
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  bool is_broken() const noexcept { return broken_.load(std::memory_order_acquire); }

 private:
  void release(bool unwinding) noexcept;

  std::mutex mutex_;
  std::condition_variable_any released_;
  bool held_ = false;
  std::atomic<bool> broken_{false};
};

}  // namespace vask::turns::runtime
