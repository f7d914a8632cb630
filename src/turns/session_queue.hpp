// The per-session turn queue: at most one turn runs per chat session, whether it was queued or
// submitted directly. Queued turns wait in their session's list and run one after another;
// a submitted turn claims the session's active slot and is refused while the session is busy.
// The running turn can be cancelled and steered; the number of running turns is reported to an
// observer.
//
// No thread waits on behalf of a session: a session's worker is a short job posted on the given
// pool each time it is woken, and every turn body runs on a thread of its own, so turns that wait
// for their turn or run for minutes never hold a pool thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/pools.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/submit_request.hpp"
#include "turns/turn_queue_receipts.hpp"

namespace vask::turns {

struct TaskQueueState;  // shared by the queue, its posted workers and its turn threads

// The body of a queued turn. Called at most once, on the turn's own thread, with the request it
// was queued with and the control of the running turn; a job that never runs is destroyed
// uncalled. An exception escaping it is discarded.
using TurnRunner = std::move_only_function<void(SubmitChatTurnRequest, ActiveTurnControl&)>;

// Receives the number of running turns after each change, on the thread that changed it.
using ActiveTaskObserver = std::function<void(std::uint64_t)>;

// One thread of a directly submitted turn, counted among the turn threads that
// SequentialTaskQueue::close waits for until the lease is destroyed. Move-only.
class TurnThreadLease {
 public:
  TurnThreadLease(TurnThreadLease&& other) noexcept = default;
  TurnThreadLease& operator=(TurnThreadLease&&) = delete;
  TurnThreadLease(const TurnThreadLease&) = delete;
  ~TurnThreadLease();

  // Marks the calling thread as the turn's, so that a close on it (the turn let go of the last
  // reference to the queue's owner) does not wait for the thread itself.
  void bind_to_current_thread() const;

 private:
  friend class SequentialTaskQueue;
  explicit TurnThreadLease(std::shared_ptr<TaskQueueState> state) : state_(std::move(state)) {}

  std::shared_ptr<TaskQueueState> state_;
};

class SequentialTaskQueue {
 public:
  // Requires: `pool` outlives the queue, or the queue is closed first. Destroying the queue
  // closes it and waits for the turns still running (see close()).
  explicit SequentialTaskQueue(foundation::WorkerPool& pool);
  SequentialTaskQueue(const SequentialTaskQueue&) = delete;
  SequentialTaskQueue& operator=(const SequentialTaskQueue&) = delete;
  ~SequentialTaskQueue();

  // Appends the turn to its session's list (creating the session's queue on first use) and wakes
  // the session's worker. The position counts the waiting turns before it, itself and a running
  // turn. Errors: session_invalid, state_unavailable, worker_unavailable (the turn was taken back
  // out and will not run, or the queue is closed).
  QueueResult<QueueTurnReceipt> enqueue(SubmitChatTurnRequest request, TurnRunner runner);

  // Claims the session's active slot for a directly submitted turn. Errors: turn_invalid,
  // session_invalid, state_unavailable, already_active (a turn runs or waits),
  // worker_unavailable (the queue is closed).
  QueueResult<ActiveTurnControl> register_active_turn(std::string_view session_id,
                                                      std::string_view turn_id);

  // Counts the thread about to run a directly submitted turn among those close() waits for.
  // Taken before register_active_turn, so that a close in between either sees the thread or
  // refuses the turn. Error: worker_unavailable (the queue is closed).
  QueueResult<TurnThreadLease> lease_turn_thread();

  // Releases the slot claimed by register_active_turn and wakes the worker for turns that arrived
  // meanwhile. Errors: session_unavailable, state_unavailable, not_active,
  // active_identity_mismatch (the slot is kept), worker_unavailable (after the slot was emptied).
  QueueResult<void> deregister_active_turn(std::string_view session_id, std::string_view turn_id);

  // Cancels the session's running turn; the slot stays taken until the turn returns. Waiting
  // turns are kept. Errors: session_unavailable, state_unavailable, not_active.
  QueueResult<CancelActiveTurnReceipt> cancel_active(std::string_view session_id);

  // Sends `text`, trimmed of white space, to the running turn. Errors: steer_invalid (blank,
  // over 32,768 bytes, or holding a NUL), session_unavailable, state_unavailable, not_active
  // (also when the running turn no longer receives).
  QueueResult<SteerActiveTurnReceipt> steer(std::string_view session_id, std::string text);

  // Discards the session's waiting turns, uncalled; the running turn is untouched.
  // Errors: session_unavailable, state_unavailable.
  QueueResult<ClearQueueReceipt> clear(std::string_view session_id);

  // Cancels every running turn, discards every waiting one and reports 0 running turns. Idle
  // sessions are forgotten (later calls create them afresh); a session whose turn is still
  // running keeps its queue, so it never runs a second turn beside the cancelled one.
  void shutdown();

  // Shuts the queue down for good before its owner is released: refuses every later turn, shuts
  // down (see shutdown()) and waits until `deadline` for the threads of the running turns, queued
  // or leased by lease_turn_thread, to end. A turn's thread lets go of its body, and all the body holds, before it ends, so
  // afterwards none of them holds the application. True when all had ended. On a turn's own
  // thread (its body held the last reference to the queue's owner) it does not wait for that
  // thread. Idempotent.
  bool close(std::chrono::steady_clock::time_point deadline);

  // The number of running turns, as last reported to the observer.
  std::uint64_t active_count() const;

  // Installs the observer, replacing any earlier one, and calls it at once with the current
  // count.
  void set_active_task_observer(ActiveTaskObserver observer);

 private:
  std::shared_ptr<TaskQueueState> state_;
};

}  // namespace vask::turns
