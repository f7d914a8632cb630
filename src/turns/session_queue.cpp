#include "turns/session_queue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "foundation/guarded_mutex.hpp"
#include "foundation/thread_name.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns {
namespace {

using foundation::CancellationToken;

constexpr std::size_t kMaxSteerBytes = 32 * 1024;
constexpr std::size_t kMaxTurnIdBytes = 160;
constexpr std::string_view kTurnIdPrefix = "turn_";

struct ActiveTurn {
  std::string turn_id;
  CancellationToken cancellation;
  std::shared_ptr<SteeringChannel> steering;
};

struct QueuedJob {
  SubmitChatTurnRequest request;
  TurnRunner runner;
  std::string turn_id;  // the request's, copied when queued: it moves into the active slot
};

struct JobList {
  std::deque<QueuedJob> jobs;
  bool retired = false;  // removed from the registry by shutdown; callers look the session up again
};

struct SessionQueue {
  foundation::GuardedMutex<std::optional<ActiveTurn>> active;  // taken before `jobs`
  foundation::GuardedMutex<JobList> jobs;
  // Set while a worker job is posted or running: the session's one pending wake.
  std::atomic<bool> worker_scheduled{false};
};

using SessionPtr = std::shared_ptr<SessionQueue>;

template <class T>
QueueResult<T> refuse(TurnQueueError error) {
  return std::unexpected(error);
}

}  // namespace

struct TaskQueueState {
  explicit TaskQueueState(foundation::WorkerPool& worker_pool) : pool(worker_pool) {}

  foundation::WorkerPool& pool;
  foundation::GuardedMutex<std::map<std::string, SessionPtr, std::less<>>> registry;
  // Shared, so that notifying takes a reference instead of copying the callback.
  foundation::GuardedMutex<std::shared_ptr<const ActiveTaskObserver>> observer;
  std::atomic<std::uint64_t> active_count{0};
  std::atomic<bool> closed{false};  // closed or being destroyed: accept and start no more turns

  std::mutex turns_mutex;
  std::condition_variable turns_finished;
  std::size_t turn_threads = 0;
};

namespace {

using StatePtr = std::shared_ptr<TaskQueueState>;

// The queue whose turn runs on this thread, if any.
thread_local const TaskQueueState* turn_thread_of = nullptr;

// Waits until no turn thread of `state` but the calling one is counted in, or until `deadline`.
bool wait_for_turn_threads(TaskQueueState& state,
                           std::optional<std::chrono::steady_clock::time_point> deadline) {
  const std::size_t own = turn_thread_of == &state ? 1 : 0;
  const auto ended = [&] { return state.turn_threads == own; };
  std::unique_lock<std::mutex> lock(state.turns_mutex);
  if (!deadline) {
    state.turns_finished.wait(lock, ended);
    return true;
  }
  return state.turns_finished.wait_until(lock, *deadline, ended);
}

// Counts a turn thread out once it has let go of all it held.
void count_out(TaskQueueState& state) {
  std::lock_guard<std::mutex> lock(state.turns_mutex);
  --state.turn_threads;
  state.turns_finished.notify_all();
}

void notify(TaskQueueState& state, std::uint64_t count) {
  std::shared_ptr<const ActiveTaskObserver> observer;
  if (auto guard = state.observer.lock()) observer = **guard;
  if (!observer || !*observer) return;
  try {
    (*observer)(count);
  } catch (...) {
    // The count is only shown to the user; an observer that fails changes nothing here.
  }
}

void raise_count(TaskQueueState& state) {
  notify(state, state.active_count.fetch_add(1) + 1);
}

void lower_count(TaskQueueState& state) {
  std::uint64_t current = state.active_count.load();
  while (current > 0 && !state.active_count.compare_exchange_weak(current, current - 1)) {
  }
  if (current > 0) notify(state, current - 1);
}

QueueResult<void> validate_session_id(std::string_view session_id) {
  const std::string_view trimmed = foundation::trim_white_space(session_id);
  // Surrounding white space is refused, not trimmed, so that one chat cannot have two queues.
  if (trimmed.empty() || trimmed.size() != session_id.size()) {
    return refuse<void>(TurnQueueError::session_invalid);
  }
  return {};
}

// The session's queue, created on first use.
QueueResult<SessionPtr> session(TaskQueueState& state, std::string_view session_id) {
  if (auto valid = validate_session_id(session_id); !valid) {
    return std::unexpected(valid.error());
  }
  auto registry = state.registry.lock();
  if (!registry) return refuse<SessionPtr>(TurnQueueError::state_unavailable);
  auto found = (*registry)->find(session_id);
  if (found != (*registry)->end()) return found->second;
  auto created = std::make_shared<SessionQueue>();
  (*registry)->emplace(std::string(session_id), created);
  return created;
}

QueueResult<SessionPtr> existing_session(TaskQueueState& state, std::string_view session_id) {
  auto registry = state.registry.lock();
  if (!registry) return refuse<SessionPtr>(TurnQueueError::state_unavailable);
  auto found = (*registry)->find(session_id);
  if (found == (*registry)->end()) return refuse<SessionPtr>(TurnQueueError::session_unavailable);
  return found->second;
}

bool wake(const StatePtr& state, const SessionPtr& queue);

// Runs one turn body on its own thread and destroys it at once, with all it holds: whoever
// closes the queue waits for this thread to be counted out and may then release the application
// at once. Then frees the slot if it still holds this turn (known by its steering channel), lowers
// the count and wakes the worker for the next turn. When the body held the last reference to the
// queue's owner, the queue was closed on this thread: only `state` and `queue` are left to touch.
void run_turn(StatePtr state, SessionPtr queue, QueuedJob job, ActiveTurnControl control,
              std::shared_ptr<SteeringChannel> steering) {
  foundation::set_current_thread_name("vask-turn");
  turn_thread_of = state.get();
  {
    TurnRunner runner = std::move(job.runner);
    try {
      runner(std::move(job.request), control);
    } catch (...) {
      // A failing turn body ends like any other; the next turn still runs.
    }
  }
  {
    ActiveTurnControl released = std::move(control);
  }
  if (auto active = queue->active.lock(); active && **active && (**active)->steering == steering) {
    (*active)->reset();
  }
  if (!state->closed) {
    lower_count(*state);
    wake(state, queue);
  }
  count_out(*state);
}

struct StartedTurn {
  QueuedJob job;
  ActiveTurnControl control;
  std::shared_ptr<SteeringChannel> steering;
};

// Moves the first waiting turn into the free active slot. Gives up the pending wake whatever it
// finds, while the locks are held, so that an enqueue or a turn's end after it wakes anew.
// The turn counts as running from here, so that destroying the queue waits for it.
// Throws only while allocating, before any lock is taken, so a failure leaves the session as it
// was, with the pending wake still to give up.
std::optional<StartedTurn> take_next_turn(TaskQueueState& state, SessionQueue& queue) {
  CancellationToken cancellation;
  auto steering = std::make_shared<SteeringChannel>();
  auto active = queue.active.lock();
  if (!active || **active || state.closed) {
    queue.worker_scheduled = false;
    return std::nullopt;
  }
  auto jobs = queue.jobs.lock();
  if (!jobs || (*jobs)->jobs.empty()) {
    queue.worker_scheduled = false;
    return std::nullopt;
  }
  // From here on nothing allocates: the job cannot be lost half-way.
  QueuedJob job = std::move((*jobs)->jobs.front());
  (*jobs)->jobs.pop_front();
  **active = ActiveTurn{std::move(job.turn_id), cancellation, steering};
  {
    std::lock_guard<std::mutex> lock(state.turns_mutex);
    ++state.turn_threads;
  }
  queue.worker_scheduled = false;
  return StartedTurn{std::move(job), ActiveTurnControl(std::move(cancellation), steering),
                     steering};
}

// The session's worker: starts the first waiting turn on a thread of its own when no turn of the
// session runs.
void drain(const StatePtr& state, const SessionPtr& queue) {
  std::optional<StartedTurn> started;
  try {
    started = take_next_turn(*state, *queue);
  } catch (...) {
    // No memory for the turn's control; nothing was taken out. The worker is posted anew, so
    // the waiting turn is tried again.
    queue->worker_scheduled = false;
    wake(state, queue);
    return;
  }
  if (!started) return;
  raise_count(*state);
  try {
    std::thread(run_turn, state, queue, std::move(started->job), std::move(started->control),
                std::move(started->steering))
        .detach();
  } catch (...) {
    // No thread for the turn: it is dropped as if it had failed.
    if (auto slot = queue->active.lock()) (*slot)->reset();
    lower_count(*state);
    count_out(*state);
    wake(state, queue);
  }
}

// A posted worker job. Destroyed unrun (the pool shut down first), it gives up the pending wake
// so that a later wake can post again.
class WorkerJob {
 public:
  WorkerJob(StatePtr state, SessionPtr queue) : state_(std::move(state)), queue_(std::move(queue)) {}
  WorkerJob(WorkerJob&&) noexcept = default;
  WorkerJob& operator=(WorkerJob&&) = delete;
  ~WorkerJob() {
    if (queue_) queue_->worker_scheduled = false;
  }

  void operator()() {
    SessionPtr queue = std::move(queue_);
    drain(state_, queue);
  }

 private:
  StatePtr state_;
  SessionPtr queue_;
};

// Posts the session's worker unless a wake is already pending or the queue is closed (its pool
// may be gone). False when the pool refused it or there was no memory to post it; the worker
// job, destroyed unrun, then gave the wake up.
bool wake(const StatePtr& state, const SessionPtr& queue) {
  if (state->closed) return true;
  if (queue->worker_scheduled.exchange(true)) return true;
  try {
    auto handle = state->pool.submit(WorkerJob(state, queue));
    auto early = handle.wait_for(std::chrono::nanoseconds(0));
    return !(early && !*early && early->error().code == foundation::kPoolShutDown);
  } catch (...) {
    return false;
  }
}

// Takes the job of `turn_id` that enqueue appended back out of the list.
void withdraw(SessionQueue& queue, std::string_view turn_id) {
  auto active = queue.active.lock();
  if (!active) return;
  auto jobs = queue.jobs.lock();
  if (!jobs) return;
  auto& list = (*jobs)->jobs;
  for (auto job = list.rbegin(); job != list.rend(); ++job) {
    if (job->request.turn_id == turn_id) {
      list.erase(std::next(job).base());
      return;
    }
  }
}

}  // namespace

TurnThreadLease::~TurnThreadLease() {
  if (state_) count_out(*state_);
}

void TurnThreadLease::bind_to_current_thread() const { turn_thread_of = state_.get(); }

SequentialTaskQueue::SequentialTaskQueue(foundation::WorkerPool& pool)
    : state_(std::make_shared<TaskQueueState>(pool)) {}

SequentialTaskQueue::~SequentialTaskQueue() {
  state_->closed = true;
  shutdown();
  wait_for_turn_threads(*state_, std::nullopt);
}

bool SequentialTaskQueue::close(std::chrono::steady_clock::time_point deadline) {
  state_->closed = true;
  shutdown();
  return wait_for_turn_threads(*state_, deadline);
}

QueueResult<QueueTurnReceipt> SequentialTaskQueue::enqueue(SubmitChatTurnRequest request,
                                                           TurnRunner runner) {
  const std::string session_id = request.session_id;
  const std::string turn_id = request.turn_id;
  QueuedJob job{std::move(request), std::move(runner), turn_id};
  for (;;) {
    auto queue = session(*state_, session_id);
    if (!queue) return std::unexpected(queue.error());
    std::uint64_t position = 0;
    {
      auto active = (*queue)->active.lock();
      if (!active) return refuse<QueueTurnReceipt>(TurnQueueError::state_unavailable);
      auto jobs = (*queue)->jobs.lock();
      if (!jobs) return refuse<QueueTurnReceipt>(TurnQueueError::state_unavailable);
      if ((*jobs)->retired) continue;
      // Checked under the session's locks, which shutdown() takes after closing: a turn queued
      // before closing is discarded there.
      if (state_->closed) return refuse<QueueTurnReceipt>(TurnQueueError::worker_unavailable);
      position = (*jobs)->jobs.size() + 1 + ((**active) ? 1 : 0);
      (*jobs)->jobs.push_back(std::move(job));
    }
    if (!wake(state_, *queue)) {
      withdraw(**queue, turn_id);
      return refuse<QueueTurnReceipt>(TurnQueueError::worker_unavailable);
    }
    return QueueTurnReceipt{1, session_id, turn_id, position};
  }
}

QueueResult<ActiveTurnControl> SequentialTaskQueue::register_active_turn(
    std::string_view session_id, std::string_view turn_id) {
  if (!turn_id.starts_with(kTurnIdPrefix) || turn_id.size() > kMaxTurnIdBytes) {
    return refuse<ActiveTurnControl>(TurnQueueError::turn_invalid);
  }
  for (;;) {
    auto queue = session(*state_, session_id);
    if (!queue) return std::unexpected(queue.error());
    CancellationToken cancellation;
    auto steering = std::make_shared<SteeringChannel>();
    {
      auto active = (*queue)->active.lock();
      if (!active) return refuse<ActiveTurnControl>(TurnQueueError::state_unavailable);
      auto jobs = (*queue)->jobs.lock();
      if (!jobs) return refuse<ActiveTurnControl>(TurnQueueError::state_unavailable);
      if ((*jobs)->retired) continue;
      if (state_->closed) return refuse<ActiveTurnControl>(TurnQueueError::worker_unavailable);
      if (**active || !(*jobs)->jobs.empty()) {
        return refuse<ActiveTurnControl>(TurnQueueError::already_active);
      }
      **active = ActiveTurn{std::string(turn_id), cancellation, steering};
    }
    raise_count(*state_);
    return ActiveTurnControl(std::move(cancellation), std::move(steering));
  }
}

QueueResult<TurnThreadLease> SequentialTaskQueue::lease_turn_thread() {
  // Checked under the mutex that close() waits with, after it set `closed`: either close sees
  // this thread counted, or this sees the queue closed.
  std::lock_guard<std::mutex> lock(state_->turns_mutex);
  if (state_->closed) return refuse<TurnThreadLease>(TurnQueueError::worker_unavailable);
  ++state_->turn_threads;
  return TurnThreadLease(state_);
}

QueueResult<void> SequentialTaskQueue::deregister_active_turn(std::string_view session_id,
                                                              std::string_view turn_id) {
  auto queue = existing_session(*state_, session_id);
  if (!queue) return std::unexpected(queue.error());
  {
    auto active = (*queue)->active.lock();
    if (!active) return refuse<void>(TurnQueueError::state_unavailable);
    if (!**active) return refuse<void>(TurnQueueError::not_active);
    if ((**active)->turn_id != turn_id) {
      return refuse<void>(TurnQueueError::active_identity_mismatch);
    }
    (*active)->reset();
  }
  lower_count(*state_);
  if (!wake(state_, *queue)) return refuse<void>(TurnQueueError::worker_unavailable);
  return {};
}

QueueResult<CancelActiveTurnReceipt> SequentialTaskQueue::cancel_active(
    std::string_view session_id) {
  auto queue = existing_session(*state_, session_id);
  if (!queue) return std::unexpected(queue.error());
  auto active = (*queue)->active.lock();
  if (!active) return refuse<CancelActiveTurnReceipt>(TurnQueueError::state_unavailable);
  if (!**active) return refuse<CancelActiveTurnReceipt>(TurnQueueError::not_active);
  (**active)->cancellation.cancel();
  return CancelActiveTurnReceipt{1, std::string(session_id), (**active)->turn_id, true};
}

QueueResult<SteerActiveTurnReceipt> SequentialTaskQueue::steer(std::string_view session_id,
                                                               std::string text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (trimmed.empty() || trimmed.size() > kMaxSteerBytes ||
      trimmed.find('\0') != std::string_view::npos) {
    return refuse<SteerActiveTurnReceipt>(TurnQueueError::steer_invalid);
  }
  auto queue = existing_session(*state_, session_id);
  if (!queue) return std::unexpected(queue.error());
  auto active = (*queue)->active.lock();
  if (!active) return refuse<SteerActiveTurnReceipt>(TurnQueueError::state_unavailable);
  if (!**active) return refuse<SteerActiveTurnReceipt>(TurnQueueError::not_active);
  if (!(**active)->steering->send(std::string(trimmed))) {
    return refuse<SteerActiveTurnReceipt>(TurnQueueError::not_active);
  }
  return SteerActiveTurnReceipt{1, std::string(session_id), (**active)->turn_id, true};
}

QueueResult<ClearQueueReceipt> SequentialTaskQueue::clear(std::string_view session_id) {
  auto queue = existing_session(*state_, session_id);
  if (!queue) return std::unexpected(queue.error());
  std::deque<QueuedJob> discarded;
  {
    auto jobs = (*queue)->jobs.lock();
    if (!jobs) return refuse<ClearQueueReceipt>(TurnQueueError::state_unavailable);
    discarded.swap((*jobs)->jobs);
  }
  return ClearQueueReceipt{1, std::string(session_id), discarded.size()};
}

void SequentialTaskQueue::shutdown() {
  std::deque<QueuedJob> discarded;
  if (auto registry = state_->registry.lock()) {
    auto& sessions = **registry;
    for (auto entry = sessions.begin(); entry != sessions.end();) {
      SessionQueue& queue = *entry->second;
      bool running = false;
      if (auto active = queue.active.lock()) {
        if (**active) {
          (**active)->cancellation.cancel();
          running = true;
        }
        if (auto jobs = queue.jobs.lock()) {
          for (QueuedJob& job : (*jobs)->jobs) discarded.push_back(std::move(job));
          (*jobs)->jobs.clear();
          (*jobs)->retired = !running;
        }
      }
      entry = running ? std::next(entry) : sessions.erase(entry);
    }
  }
  discarded.clear();
  state_->active_count = 0;
  notify(*state_, 0);
}

std::uint64_t SequentialTaskQueue::active_count() const { return state_->active_count.load(); }

void SequentialTaskQueue::set_active_task_observer(ActiveTaskObserver observer) {
  auto shared = std::make_shared<const ActiveTaskObserver>(std::move(observer));
  if (auto guard = state_->observer.lock()) **guard = std::move(shared);
  notify(*state_, state_->active_count.load());
}

}  // namespace vask::turns
