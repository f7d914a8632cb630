#include "foundation/channel.hpp"

namespace vask::foundation {

void WakeChannel::notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
  }
  // One pending wake can satisfy one waiter.
  woken_.notify_one();
}

void WakeChannel::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  woken_.wait(lock, [this] { return pending_; });
  pending_ = false;
}

bool WakeChannel::wait_for(std::chrono::nanoseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!woken_.wait_until(lock, deadline_after(timeout), [this] { return pending_; })) return false;
  pending_ = false;
  return true;
}

bool WakeChannel::wait(const std::stop_token& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!woken_.wait(lock, stop, [this] { return pending_; })) return false;
  pending_ = false;
  return true;
}

}  // namespace vask::foundation
