// The application handle every command body, scheme handler and background service holds: a
// cheap copy that reaches the managed state, the windows' events and the worker pools of one
// running application. Copies share one application; it stays usable (refusing new work) after
// the application has shut down.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "desktop/managed_state.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/pools.hpp"

namespace vask::desktop {

class ApplicationCore;
class WeakAppHandle;

class AppHandle {
 public:
  // Registers `value` as the managed state of type T (see ManagedState::manage).
  template <class T>
  foundation::Status manage(std::shared_ptr<T> value) const {
    return managed_state().manage(std::move(value));
  }

  // The managed state of type T, or null when none is registered yet.
  template <class T>
  std::shared_ptr<T> state() const {
    return managed_state().get<T>();
  }

  // Sends an event to the window `window` / to every window. Failures are dropped.
  void emit(std::string_view window, std::string_view event, const foundation::Json& payload) const;
  void emit_all(std::string_view event, const foundation::Json& payload) const;

  // The pools of the application: short jobs on the task pool, blocking work on the blocking pool.
  foundation::TaskPool& task_pool() const;
  foundation::BlockingPool& blocking_pool() const;

  // Runs `job` on the blocking pool and waits for it. Gives the job's value; a job that threw, or
  // one the pool dropped at shut-down, gives the pool's error ("worker_failed", "pool_shut_down").
  // Requires: not called on a blocking-pool thread.
  template <class F>
  foundation::Result<foundation::detail::job_value_t<F>> run_blocking(F&& job) const {
    return blocking_pool().submit(std::forward<F>(job)).wait();
  }

  // Shuts the application down: new invocations are refused, invocations already accepted get
  // up to the configured grace period to answer, then the pools are joined (jobs not yet started
  // are dropped and their invocations answered with the shut-down refusal; jobs already running
  // are waited for). Returns true when every accepted invocation had answered within the grace
  // period. Idempotent. Requires: not called from a command body or any pool thread.
  bool shutdown() const;

  // False once shutdown() has begun.
  bool accepting() const;

  // Cancelled as shutdown() begins, before the grace period: long work under way (a network
  // exchange) watches it so that quitting can stop it.
  foundation::CancellationToken shutdown_token() const;

  // A handle that does not keep the application alive, for what the application's own managed
  // state keeps (a strong handle there would make the application own itself).
  WeakAppHandle weak() const;

 private:
  friend class Application;
  friend class WeakAppHandle;
  explicit AppHandle(std::shared_ptr<ApplicationCore> core) : core_(std::move(core)) {}

  ManagedState& managed_state() const;

  std::shared_ptr<ApplicationCore> core_;
};

class WeakAppHandle {
 public:
  // The application, or nullopt once it is gone.
  std::optional<AppHandle> lock() const {
    if (auto core = core_.lock()) return AppHandle(std::move(core));
    return std::nullopt;
  }

 private:
  friend class AppHandle;
  explicit WeakAppHandle(std::weak_ptr<ApplicationCore> core) : core_(std::move(core)) {}

  std::weak_ptr<ApplicationCore> core_;
};

inline WeakAppHandle AppHandle::weak() const { return WeakAppHandle(core_); }

}  // namespace vask::desktop
