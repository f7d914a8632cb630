// Cooperative cancellation on std::stop_source: a token that work checks, waits on, or hooks a
// callback to. Copies share one state, so cancelling any copy cancels them all.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace vask::foundation {

// The steady-clock instant `timeout` from now. A huge timeout is capped (at a century) so that the
// sum cannot overflow; a negative one gives now.
std::chrono::steady_clock::time_point deadline_after(std::chrono::nanoseconds timeout);

// Blocks until `token` is stopped or `timeout` has passed. Returns true when stopped (at once if it
// already was), false on timeout. A token that can never be stopped simply sleeps the timeout.
bool wait_for_stop(const std::stop_token& token, std::chrono::nanoseconds timeout);

// Keeps a cancellation callback registered; destroying it unregisters the callback, waiting for a
// run of it on another thread to finish. Move-only.
class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(CancellationRegistration&&) noexcept = default;
  CancellationRegistration& operator=(CancellationRegistration&&) noexcept = default;
  ~CancellationRegistration();

 private:
  friend class CancellationToken;
  using Callback = std::stop_callback<std::function<void()>>;
  explicit CancellationRegistration(std::unique_ptr<Callback> callback) noexcept;
  std::unique_ptr<Callback> callback_;
};

class CancellationToken {
 public:
  // A fresh token, not cancelled, with no parent.
  CancellationToken();

  // A token cancelled whenever `parent` is stopped (at once if it already is). Cancelling the new
  // token does not stop `parent`. Use it to tie work to a std::jthread's stop token.
  static CancellationToken linked_to(const std::stop_token& parent);

  // A child of this token: cancelled when this one is; cancelling the child leaves this one alone.
  CancellationToken child() const;

  // Idempotent; safe from any thread. Runs registered callbacks on the calling thread.
  void cancel() const noexcept;
  bool is_cancelled() const noexcept;

  // The underlying token, for APIs that take std::stop_token (condition_variable_any, Channel).
  std::stop_token stop_token() const noexcept;

  // Registers `callback` to run once on cancellation, on the cancelling thread, or at once on this
  // thread if already cancelled. Requires: `callback` does not throw. Keep the registration alive
  // as long as the callback may run.
  [[nodiscard]] CancellationRegistration on_cancel(std::function<void()> callback) const;

  // Sleeps up to `timeout`, waking early on cancellation. Returns true when cancelled.
  bool wait_for(std::chrono::nanoseconds timeout) const;

 private:
  struct State;
  explicit CancellationToken(std::shared_ptr<State> state) noexcept;
  std::shared_ptr<State> state_;
};

}  // namespace vask::foundation
