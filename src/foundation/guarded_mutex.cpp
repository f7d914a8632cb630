#include "foundation/guarded_mutex.hpp"

#include <exception>

namespace vask::foundation {

namespace detail {

UnwindSentinel::UnwindSentinel(std::atomic<bool>* broken) noexcept
    : broken_(broken), uncaught_at_construction_(std::uncaught_exceptions()) {}

UnwindSentinel::UnwindSentinel(UnwindSentinel&& other) noexcept
    : broken_(std::exchange(other.broken_, nullptr)),
      uncaught_at_construction_(other.uncaught_at_construction_) {}

UnwindSentinel::~UnwindSentinel() {
  // More exceptions in flight than when the guard was made: this scope is being unwound.
  if (broken_ != nullptr && std::uncaught_exceptions() > uncaught_at_construction_) {
    broken_->store(true, std::memory_order_release);
  }
}

}  // namespace detail

std::expected<GuardedMutex<void>::Guard, LockBroken> GuardedMutex<void>::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (broken_.load(std::memory_order_acquire)) return std::unexpected(LockBroken{});
  return Guard(std::move(lock), &broken_, nullptr);
}

std::expected<std::optional<GuardedMutex<void>::Guard>, LockBroken> GuardedMutex<void>::try_lock() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::optional<Guard>();
  if (broken_.load(std::memory_order_acquire)) return std::unexpected(LockBroken{});
  return std::optional<Guard>(Guard(std::move(lock), &broken_, nullptr));
}

}  // namespace vask::foundation
