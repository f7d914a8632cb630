// Worker pools for background jobs, on standalone Asio's thread_pool.
//
// `TaskPool` is small and fixed: short jobs only (store commands, bookkeeping). Blocking work
// (file and network I/O, child processes) goes to the larger `BlockingPool`. Long waits (a turn
// waiting for a process-wide lock, a model generating) belong on threads of their own, not here.
//
// `submit(job)` returns a `JobHandle<T>`; waiting on it gives `Result<T>`:
//   - the job's value (a job returning Result<U> gives JobHandle<U>, its error passed through);
//   - kWorkerFailed when the job threw: the pool catches it, keeps working, and reports nothing
//     of the exception's content;
//   - kPoolShutDown when the job was submitted after shutdown began, or had not started when
//     it began (such jobs are dropped, not run).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/cancellation.hpp"
#include "foundation/error.hpp"

namespace vask::foundation {

inline constexpr std::string_view kWorkerFailed = "worker_failed";
inline constexpr std::string_view kPoolShutDown = "pool_shut_down";
inline constexpr std::string_view kJobResultTaken = "job_result_taken";

namespace detail {

template <class R>
struct JobValue {
  using type = R;
};
template <class U>
struct JobValue<Result<U>> {
  using type = U;
};

// What a JobHandle yields for a job of type F: its return type, unwrapped once from Result.
template <class F>
using job_value_t = typename JobValue<std::invoke_result_t<std::decay_t<F>&>>::type;

Error pool_shut_down_error();
Error result_taken_error();

}  // namespace detail

// The pending result of one submitted job. Move-only; the result can be taken once.
template <class T>
class JobHandle {
 public:
  JobHandle() = default;

  // Blocks until the job has finished or been dropped, and gives its result.
  // After the result was taken (or on a default-made handle): the error kJobResultTaken.
  Result<T> wait() {
    if (!future_.valid()) return std::unexpected(detail::result_taken_error());
    return take();
  }

  // As wait(), giving up after `timeout` (nullopt; the result can still be waited for later).
  std::optional<Result<T>> wait_for(std::chrono::nanoseconds timeout) {
    if (!future_.valid()) return Result<T>(std::unexpected(detail::result_taken_error()));
    if (future_.wait_until(deadline_after(timeout)) != std::future_status::ready) {
      return std::nullopt;
    }
    return take();
  }

  // True while the result has not been taken.
  bool valid() const noexcept { return future_.valid(); }

 private:
  friend class WorkerPool;
  explicit JobHandle(std::future<Result<T>> future) noexcept : future_(std::move(future)) {}

  Result<T> take() {
    try {
      return future_.get();
    } catch (...) {
      // Jobs store values only, so this is the broken promise of a job dropped unrun.
      return std::unexpected(detail::pool_shut_down_error());
    }
  }

  std::future<Result<T>> future_;
};

// A fixed set of named threads running submitted jobs in submission order (several at once).
class WorkerPool {
 public:
  // Starts `threads` threads (at least one) named "<name>-<index>", cut to 15 bytes, and returns
  // once all of them are running. A failure to create threads ends the process.
  WorkerPool(std::string_view name, std::size_t threads) noexcept;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Shuts the pool down (see shutdown()).
  ~WorkerPool();

  // Queues `job` (a callable taking no arguments; it is moved or copied into the pool).
  template <class F>
  JobHandle<detail::job_value_t<F>> submit(F&& job) {
    using Value = detail::job_value_t<F>;
    std::promise<Result<Value>> promise;
    JobHandle<Value> handle(promise.get_future());
    // A refused post destroys the promise unfulfilled; the handle then reports kPoolShutDown.
    post([promise = std::move(promise), body = std::decay_t<F>(std::forward<F>(job))]() mutable {
      promise.set_value(run_guarded(kWorkerFailed, "a background job failed", body));
    });
    return handle;
  }

  // Refuses new jobs, drops queued jobs that have not started (their handles report
  // kPoolShutDown), and waits for running jobs to finish. Idempotent; concurrent callers all
  // return after the threads have ended. Requires: not called from one of this pool's threads.
  void shutdown() noexcept;

  std::size_t thread_count() const noexcept;

 private:
  // Queues `job`, or destroys it unrun once shutdown has begun. Returns whether it was queued.
  bool post(std::move_only_function<void()> job) noexcept;

  struct State;
  std::unique_ptr<State> state_;
};

// For short jobs. Default size: the machine's cores, between 2 and 8.
class TaskPool final : public WorkerPool {
 public:
  static std::size_t default_thread_count() noexcept;
  explicit TaskPool(std::size_t threads = default_thread_count()) noexcept;
};

// For jobs that block. Default size: 16 threads, or twice the cores when that is more (at most 64).
class BlockingPool final : public WorkerPool {
 public:
  static std::size_t default_thread_count() noexcept;
  explicit BlockingPool(std::size_t threads = default_thread_count()) noexcept;
};

}  // namespace vask::foundation
