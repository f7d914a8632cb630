// In-process channels between threads: a coalescing wake-up signal and an unbounded queue.
// Both are small mutex + condition-variable structures; share one between threads by reference
// or through a shared_ptr (they are neither copyable nor movable).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "foundation/cancellation.hpp"

namespace vask::foundation {

// A wake-up signal with room for one pending wake. `notify()` never blocks; notifies that arrive
// while a wake is already pending merge into it, so many notifies before a wait make one wake.
// Each wait consumes the pending wake. Any number of threads may notify and wait.
class WakeChannel {
 public:
  WakeChannel() = default;
  WakeChannel(const WakeChannel&) = delete;
  WakeChannel& operator=(const WakeChannel&) = delete;

  void notify();

  // Blocks until a wake is pending, then consumes it.
  void wait();
  // As wait(), giving up after `timeout`. Returns true when a wake was consumed.
  bool wait_for(std::chrono::nanoseconds timeout);
  // As wait(), giving up when `stop` is requested. Returns true when a wake was consumed (a wake
  // already pending is consumed even if `stop` was requested too).
  bool wait(const std::stop_token& stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any woken_;
  bool pending_ = false;
};

// An unbounded multi-producer, multi-consumer FIFO queue. Values from one sender arrive in the
// order sent. After `close()`, sends are refused and receivers drain what is left, then get
// nullopt.
template <class T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues `value`. Returns false (dropping it) once the channel is closed. Never waits for a
  // receiver.
  bool send(T value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }

  // Blocks until a value is available (returns it) or the channel is closed and empty (nullopt).
  std::optional<T> receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
    return take_front();
  }

  // As receive(), also returning nullopt when `stop` is requested while nothing is queued.
  std::optional<T> receive(const std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, stop, [this] { return !queue_.empty() || closed_; });
    return take_front();
  }

  // As receive(), also returning nullopt when `timeout` passes with nothing queued.
  std::optional<T> receive_for(std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_until(lock, deadline_after(timeout), [this] { return !queue_.empty() || closed_; });
    return take_front();
  }

  // Never blocks on an empty channel: returns the front value or nullopt.
  std::optional<T> try_receive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return take_front();
  }

  // Refuses further sends and wakes every waiting receiver. Idempotent.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool is_closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

  // Values queued and not yet received.
  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

 private:
  // Requires: mutex_ is held.
  std::optional<T> take_front() {
    if (queue_.empty()) return std::nullopt;
    std::optional<T> value(std::move(queue_.front()));
    queue_.pop_front();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<T> queue_;
  bool closed_ = false;
};

}  // namespace vask::foundation
