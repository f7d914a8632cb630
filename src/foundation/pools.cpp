#include "foundation/pools.hpp"

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/thread_name.hpp"

// Standalone Asio (no Boost); its headers stay out of our public headers.
#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE 1
#endif
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace vask::foundation {

namespace detail {

Error pool_shut_down_error() {
  return Error{std::string(kPoolShutDown),
               "the job was not run because its worker pool was shutting down"};
}

Error result_taken_error() {
  return Error{std::string(kJobResultTaken), "the job's result was already taken"};
}

}  // namespace detail

struct WorkerPool::State {
  explicit State(std::size_t count) : pool(count), threads(count) {}

  asio::thread_pool pool;
  const std::size_t threads;
  // Set once, under `mutex`; posts happen under `mutex` too, so none follows it. Queued jobs read
  // it as they start.
  std::mutex mutex;
  std::atomic<bool> stopping{false};
  std::once_flag shut_down;
};

WorkerPool::WorkerPool(std::string_view name, std::size_t threads) noexcept
    : state_(std::make_unique<State>(std::max<std::size_t>(threads, 1))) {
  // One naming job per thread; each holds its thread at the latch until all are taken, so every
  // thread runs exactly one. The latch is shared so that it outlives the last waiter.
  const std::size_t count = state_->threads;
  auto all_named = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(count));
  for (std::size_t index = 0; index < count; ++index) {
    asio::post(state_->pool,
               [all_named, thread_name = std::string(name) + "-" + std::to_string(index)] {
                 set_current_thread_name(thread_name);
                 all_named->arrive_and_wait();
               });
  }
  all_named->wait();
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::post(std::move_only_function<void()> job) noexcept {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stopping.load(std::memory_order_relaxed)) return false;
  asio::post(state_->pool, [state = state_.get(), job = std::move(job)]() mutable {
    if (state->stopping.load(std::memory_order_acquire)) {
      job = nullptr;  // breaks the job's promise now, waking whoever waits on it
      return;
    }
    job();
  });
  return true;
}

void WorkerPool::shutdown() noexcept {
  std::call_once(state_->shut_down, [this] {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stopping.store(true, std::memory_order_release);
    }
    // Lets the threads run the queue dry (queued jobs now drop themselves), then joins them.
    state_->pool.join();
  });
}

std::size_t WorkerPool::thread_count() const noexcept { return state_->threads; }

std::size_t TaskPool::default_thread_count() noexcept {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

TaskPool::TaskPool(std::size_t threads) noexcept : WorkerPool("vask-task", threads) {}

std::size_t BlockingPool::default_thread_count() noexcept {
  return std::clamp<std::size_t>(2 * std::size_t{std::thread::hardware_concurrency()}, 16, 64);
}

BlockingPool::BlockingPool(std::size_t threads) noexcept : WorkerPool("vask-blocking", threads) {}

}  // namespace vask::foundation
