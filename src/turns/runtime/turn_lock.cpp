#include "turns/runtime/turn_lock.hpp"

#include <exception>

namespace vask::turns::runtime {

TurnLock::Guard::Guard(TurnLock* lock) noexcept
    : lock_(lock), uncaught_at_acquire_(std::uncaught_exceptions()) {}

TurnLock::Guard::Guard(Guard&& other) noexcept
    : lock_(other.lock_), uncaught_at_acquire_(other.uncaught_at_acquire_) {
  other.lock_ = nullptr;
}

TurnLock::Guard::~Guard() {
  if (lock_ != nullptr) lock_->release(std::uncaught_exceptions() > uncaught_at_acquire_);
}

std::expected<TurnLock::Guard, TurnLockRefusal> TurnLock::acquire(
    std::stop_token stop, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  if (stop.stop_requested()) return std::unexpected(TurnLockRefusal::cancelled);
  const auto free = [this] { return !held_; };
  const bool acquired = deadline ? released_.wait_until(lock, stop, *deadline, free)
                                 : released_.wait(lock, stop, free);
  if (!acquired) {
    return std::unexpected(stop.stop_requested() ? TurnLockRefusal::cancelled
                                                 : TurnLockRefusal::timed_out);
  }
  if (broken_.load(std::memory_order_acquire)) return std::unexpected(TurnLockRefusal::broken);
  held_ = true;
  return Guard(this);
}

void TurnLock::release(bool unwinding) noexcept {
  {
    std::lock_guard lock(mutex_);
    if (unwinding) broken_.store(true, std::memory_order_release);
    held_ = false;
  }
  released_.notify_all();
}

}  // namespace vask::turns::runtime
