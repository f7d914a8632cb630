#include "foundation/cancellation.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace vask::foundation {

std::chrono::steady_clock::time_point deadline_after(std::chrono::nanoseconds timeout) {
  constexpr std::chrono::nanoseconds kCentury = std::chrono::hours(24 * 365 * 100);
  return std::chrono::steady_clock::now() +
         std::clamp(timeout, std::chrono::nanoseconds::zero(), kCentury);
}

bool wait_for_stop(const std::stop_token& token, std::chrono::nanoseconds timeout) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock<std::mutex> lock(mutex);
  // Waits with a predicate that never holds, so only a stop request or the deadline ends the wait.
  woken.wait_until(lock, token, deadline_after(timeout), [] { return false; });
  return token.stop_requested();
}

CancellationRegistration::CancellationRegistration(std::unique_ptr<Callback> callback) noexcept
    : callback_(std::move(callback)) {}

CancellationRegistration::~CancellationRegistration() = default;

struct CancellationToken::State {
  struct Forward {
    State* child;
    void operator()() const noexcept { child->source.request_stop(); }
  };

  std::stop_source source;
  // Declared last so that it is unregistered before `source` goes away.
  std::optional<std::stop_callback<Forward>> parent_link;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) noexcept
    : state_(std::move(state)) {}

CancellationToken CancellationToken::linked_to(const std::stop_token& parent) {
  auto state = std::make_shared<State>();
  state->parent_link.emplace(parent, State::Forward{state.get()});
  return CancellationToken(std::move(state));
}

CancellationToken CancellationToken::child() const { return linked_to(stop_token()); }

void CancellationToken::cancel() const noexcept { state_->source.request_stop(); }

bool CancellationToken::is_cancelled() const noexcept { return state_->source.stop_requested(); }

std::stop_token CancellationToken::stop_token() const noexcept {
  return state_->source.get_token();
}

CancellationRegistration CancellationToken::on_cancel(std::function<void()> callback) const {
  return CancellationRegistration(std::make_unique<CancellationRegistration::Callback>(
      state_->source.get_token(), std::move(callback)));
}

bool CancellationToken::wait_for(std::chrono::nanoseconds timeout) const {
  return wait_for_stop(stop_token(), timeout);
}

}  // namespace vask::foundation
