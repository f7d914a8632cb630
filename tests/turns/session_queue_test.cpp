#include "turns/session_queue.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <latch>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cancellation.hpp"
#include "foundation/pools.hpp"
#include "support/eventually.hpp"
#include "turns/queued_turn_request.hpp"

namespace vask::turns {
namespace {

// While set, the next allocation made on a thread whose name starts with it fails, once.
std::atomic<const char*> failing_thread_prefix{nullptr};
std::atomic<int> failed_allocations{0};

bool allocation_fails_here() {
  const char* prefix = failing_thread_prefix.load();
  if (prefix == nullptr) return false;
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return false;
  if (std::strncmp(name, prefix, std::strlen(prefix)) != 0) return false;
  if (!failing_thread_prefix.compare_exchange_strong(prefix, nullptr)) return false;
  ++failed_allocations;
  return true;
}

}  // namespace
}  // namespace vask::turns

// The library's operator delete releases blocks with free().
void* operator new(std::size_t size) {
  if (vask::turns::allocation_fails_here()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

namespace vask::turns {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;
using test_support::kHung;

// A door that turn bodies wait at until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait_for(lock, kHung, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// What the turn bodies did, in order, as "start:<turn>" and "end:<turn>".
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  std::size_t size() const { return entries().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

SubmitChatTurnRequest request(const std::string& session, const std::string& turn) {
  SubmitChatTurnRequest r;
  r.operation_id = "operation_" + turn;
  r.turn_id = turn;
  r.session_id = session;
  r.prompt = "hello";
  return r;
}

class SessionQueueTest : public ::testing::Test {
 protected:
  // A body that records its start and end and waits at `gate` in between.
  TurnRunner gated(Gate& gate) {
    return [this, &gate](SubmitChatTurnRequest r, ActiveTurnControl&) {
      journal_.add("start:" + r.turn_id);
      gate.wait();
      journal_.add("end:" + r.turn_id);
    };
  }

  QueueTurnReceipt enqueue(const std::string& session, const std::string& turn, TurnRunner runner) {
    auto receipt = queue_.enqueue(request(session, turn), std::move(runner));
    EXPECT_TRUE(receipt) << foundation::enum_text(receipt.error());
    return receipt.value_or(QueueTurnReceipt{});
  }

  // Waits until no turn of the session runs.
  bool idle(const std::string& session) {
    return eventually([&] {
      auto cancel = queue_.cancel_active(session);
      return !cancel && cancel.error() == TurnQueueError::not_active;
    });
  }

  bool started(const std::string& turn) {
    return eventually([&] {
      for (const auto& entry : journal_.entries()) {
        if (entry == "start:" + turn) return true;
      }
      return false;
    });
  }

  // The running-turn counts reported so far.
  std::vector<std::uint64_t> counts() {
    std::lock_guard<std::mutex> lock(counts_mutex_);
    return counts_;
  }
  void observe() {
    queue_.set_active_task_observer([this](std::uint64_t count) {
      std::lock_guard<std::mutex> lock(counts_mutex_);
      counts_.push_back(count);
    });
  }

  // A gate that lives as long as the queue's turns, which may still be leaving it after the test.
  Gate& new_gate() { return gates_.emplace_back(); }

  foundation::TaskPool pool_{1};
  Journal journal_;
  std::deque<Gate> gates_;
  std::mutex counts_mutex_;
  std::vector<std::uint64_t> counts_;
  SequentialTaskQueue queue_{pool_};  // destroyed first: its turns use everything above
};

TEST_F(SessionQueueTest, QueuedTurnsRunOneAfterAnotherWithPositions) {
  Gate& first = new_gate();
  Gate& second = new_gate();
  Gate& third = new_gate();
  EXPECT_EQ(enqueue("chat_1", "turn_a", gated(first)).position, 1u);
  ASSERT_TRUE(started("turn_a"));
  EXPECT_EQ(enqueue("chat_1", "turn_b", gated(second)).position, 2u);
  EXPECT_EQ(enqueue("chat_1", "turn_c", gated(third)).position, 3u);
  third.open();
  second.open();
  first.open();
  ASSERT_TRUE(eventually([&] { return journal_.size() == 6; }));
  EXPECT_EQ(journal_.entries(),
            (std::vector<std::string>{"start:turn_a", "end:turn_a", "start:turn_b", "end:turn_b",
                                      "start:turn_c", "end:turn_c"}));
}

TEST_F(SessionQueueTest, SessionsDoNotWaitForEachOtherNorHoldPoolThreads) {
  // Four sessions on a one-thread pool: every body waits until all four run at once.
  std::latch all_running(4);
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    enqueue("chat_" + std::to_string(i), "turn_" + std::to_string(i),
            [&](SubmitChatTurnRequest, ActiveTurnControl&) {
              all_running.arrive_and_wait();
              ++finished;
            });
  }
  EXPECT_TRUE(eventually([&] { return finished == 4; }));
}

TEST_F(SessionQueueTest, SubmittedTurnsShareTheActiveSlot) {
  Gate& gate = new_gate();
  enqueue("chat_1", "turn_a", gated(gate));
  ASSERT_TRUE(started("turn_a"));
  EXPECT_EQ(queue_.register_active_turn("chat_1", "turn_s").error(), TurnQueueError::already_active);
  gate.open();
  ASSERT_TRUE(idle("chat_1"));

  auto control = queue_.register_active_turn("chat_1", "turn_s");
  ASSERT_TRUE(control);
  Gate& later = new_gate();
  EXPECT_EQ(enqueue("chat_1", "turn_b", gated(later)).position, 2u);
  EXPECT_EQ(queue_.register_active_turn("chat_1", "turn_t").error(), TurnQueueError::already_active);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(journal_.size(), 2u) << "a queued turn started beside the submitted one";

  EXPECT_EQ(queue_.deregister_active_turn("chat_1", "turn_other").error(),
            TurnQueueError::active_identity_mismatch);
  EXPECT_EQ(queue_.cancel_active("chat_1")->turn_id, "turn_s");
  ASSERT_TRUE(queue_.deregister_active_turn("chat_1", "turn_s"));
  ASSERT_TRUE(started("turn_b"));
  later.open();
}

TEST_F(SessionQueueTest, TurnIdsAndSessionIdsAreValidated) {
  struct Case {
    std::string session;
    std::string turn;
    std::optional<TurnQueueError> expected;
  };
  const Case cases[] = {
      {"chat_1", "turn_", std::nullopt},
      {"chat_2", "turn", TurnQueueError::turn_invalid},
      {"chat_3", "task_12345", TurnQueueError::turn_invalid},
      {"chat_4", "turn_" + std::string(156, 'x'), TurnQueueError::turn_invalid},
      {"chat_5", "turn_" + std::string(155, 'x'), std::nullopt},
      {"   ", "turn_1", TurnQueueError::session_invalid},
      {" chat_6", "turn_1", TurnQueueError::session_invalid},
      {"chat_7\n", "turn_1", TurnQueueError::session_invalid},
  };
  for (const Case& c : cases) {
    auto control = queue_.register_active_turn(c.session, c.turn);
    if (c.expected) {
      ASSERT_FALSE(control) << c.session << "/" << c.turn;
      EXPECT_EQ(control.error(), *c.expected) << c.session << "/" << c.turn;
    } else {
      EXPECT_TRUE(control) << c.session << "/" << c.turn;
    }
  }
  Gate& never = new_gate();
  EXPECT_EQ(queue_.enqueue(request(" chat_1", "turn_q"), gated(never)).error(),
            TurnQueueError::session_invalid);
}

TEST_F(SessionQueueTest, UnknownSessionsAreNotCreatedByControlCalls) {
  EXPECT_EQ(queue_.cancel_active("chat_x").error(), TurnQueueError::session_unavailable);
  EXPECT_EQ(queue_.steer("chat_x", "go").error(), TurnQueueError::session_unavailable);
  EXPECT_EQ(queue_.clear("chat_x").error(), TurnQueueError::session_unavailable);
  EXPECT_EQ(queue_.cancel_active("chat_x").error(), TurnQueueError::session_unavailable);
  EXPECT_EQ(queue_.deregister_active_turn("chat_x", "turn_1").error(),
            TurnQueueError::session_unavailable);
}

TEST_F(SessionQueueTest, SteeringReachesTheRunningTurnTrimmed) {
  auto control = queue_.register_active_turn("chat_1", "turn_s");
  ASSERT_TRUE(control);
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"  go left \n", true},
      {" \t ", false},
      {std::string("a\0b", 3), false},
      {std::string(32768, 'x'), true},
      {std::string(32769, 'x'), false},
  };
  for (const Case& c : cases) {
    auto receipt = queue_.steer("chat_1", c.text);
    if (c.accepted) {
      ASSERT_TRUE(receipt) << c.text.size();
      EXPECT_EQ(receipt->turn_id, "turn_s");
    } else {
      EXPECT_EQ(receipt.error(), TurnQueueError::steer_invalid) << c.text.size();
    }
  }
  EXPECT_EQ(control->next_steering_text(), "go left");
  EXPECT_EQ(control->next_steering_text(), std::string(32768, 'x'));
  EXPECT_EQ(control->next_steering_text(), std::nullopt);

  { ActiveTurnControl dropped = std::move(*control); }
  EXPECT_EQ(queue_.steer("chat_1", "anyone?").error(), TurnQueueError::not_active);
  ASSERT_TRUE(queue_.deregister_active_turn("chat_1", "turn_s"));
  EXPECT_EQ(queue_.steer("chat_1", "anyone?").error(), TurnQueueError::not_active);
  EXPECT_EQ(queue_.cancel_active("chat_1").error(), TurnQueueError::not_active);
}

TEST_F(SessionQueueTest, CancelReachesTheRunningTurnAndLeavesWaitingTurns) {
  // The cancelled turn stays in the slot until `leave` opens, so both cancels reach it.
  std::atomic<bool> saw_cancel{false};
  Gate& leave = new_gate();
  enqueue("chat_1", "turn_a", [&](SubmitChatTurnRequest, ActiveTurnControl& control) {
    journal_.add("start:turn_a");
    saw_cancel = control.cancellation().wait_for(kHung);
    leave.wait();
  });
  ASSERT_TRUE(started("turn_a"));
  Gate& gate = new_gate();
  enqueue("chat_1", "turn_b", gated(gate));
  auto first = queue_.cancel_active("chat_1");
  ASSERT_TRUE(eventually([&] { return saw_cancel.load(); }));
  auto second = queue_.cancel_active("chat_1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, (CancelActiveTurnReceipt{1, "chat_1", "turn_a", true}));
  EXPECT_EQ(*second, *first);
  leave.open();
  ASSERT_TRUE(started("turn_b"));
  gate.open();
}

TEST_F(SessionQueueTest, ClearDropsOnlyWaitingTurns) {
  Gate& gate = new_gate();
  std::atomic<int> dropped_runs{0};
  enqueue("chat_1", "turn_a", gated(gate));
  ASSERT_TRUE(started("turn_a"));
  for (const char* turn : {"turn_b", "turn_c"}) {
    enqueue("chat_1", turn, [&](SubmitChatTurnRequest, ActiveTurnControl&) { ++dropped_runs; });
  }
  EXPECT_EQ(queue_.clear("chat_1"), (ClearQueueReceipt{1, "chat_1", 2}));
  gate.open();
  ASSERT_TRUE(idle("chat_1"));
  Gate& next = new_gate();
  EXPECT_EQ(enqueue("chat_1", "turn_d", gated(next)).position, 1u);
  ASSERT_TRUE(started("turn_d"));
  next.open();
  EXPECT_EQ(dropped_runs, 0);
}

TEST_F(SessionQueueTest, AThrowingTurnFreesTheSlotAndTheNextTurnRuns) {
  observe();
  enqueue("chat_1", "turn_a", [](SubmitChatTurnRequest, ActiveTurnControl&) {
    throw std::runtime_error("body failed");
  });
  Gate& gate = new_gate();
  enqueue("chat_1", "turn_b", gated(gate));
  ASSERT_TRUE(started("turn_b"));
  gate.open();
  ASSERT_TRUE(idle("chat_1"));
  ASSERT_TRUE(eventually([&] { return counts().size() == 5; }));
  EXPECT_EQ(counts(), (std::vector<std::uint64_t>{0, 1, 0, 1, 0}));
  EXPECT_TRUE(queue_.register_active_turn("chat_1", "turn_c"));
}

TEST_F(SessionQueueTest, ObserverSeesRunningTurnsAndShutdown) {
  Gate& gate = new_gate();
  enqueue("chat_1", "turn_a", gated(gate));
  enqueue("chat_2", "turn_b", gated(gate));
  ASSERT_TRUE(started("turn_a") && started("turn_b"));
  observe();
  EXPECT_EQ(counts(), std::vector<std::uint64_t>{2});
  queue_.shutdown();
  EXPECT_EQ(counts(), (std::vector<std::uint64_t>{2, 0}));
  gate.open();
  ASSERT_TRUE(eventually([&] { return journal_.size() == 4; }));
  EXPECT_EQ(counts(), (std::vector<std::uint64_t>{2, 0}));
}

TEST_F(SessionQueueTest, ShutdownNeverLetsASessionRunTwoTurnsAtOnce) {
  Gate& old_turn = new_gate();
  std::atomic<bool> cancelled{false};
  enqueue("chat_busy", "turn_old", [&](SubmitChatTurnRequest, ActiveTurnControl& control) {
    journal_.add("start:turn_old");
    cancelled = control.cancellation().is_cancelled() || control.cancellation().wait_for(kHung);
    old_turn.wait();
    journal_.add("end:turn_old");
  });
  ASSERT_TRUE(started("turn_old"));
  ASSERT_TRUE(queue_.register_active_turn("chat_idle", "turn_idle"));
  ASSERT_TRUE(queue_.deregister_active_turn("chat_idle", "turn_idle"));
  queue_.shutdown();
  EXPECT_EQ(queue_.clear("chat_idle").error(), TurnQueueError::session_unavailable);
  ASSERT_TRUE(eventually([&] { return cancelled.load(); }));

  Gate& fresh = new_gate();
  EXPECT_EQ(enqueue("chat_busy", "turn_new", gated(fresh)).position, 2u);
  EXPECT_EQ(enqueue("chat_idle", "turn_next", gated(fresh)).position, 1u);
  ASSERT_TRUE(started("turn_next"));
  std::this_thread::sleep_for(20ms);
  for (const auto& entry : journal_.entries()) EXPECT_NE(entry, "start:turn_new");
  old_turn.open();
  ASSERT_TRUE(started("turn_new"));
  const auto entries = journal_.entries();
  EXPECT_LT(std::find(entries.begin(), entries.end(), "end:turn_old"),
            std::find(entries.begin(), entries.end(), "start:turn_new"));
  fresh.open();
}

TEST(SessionQueueWakeTest, AFailedWakeTakesTheTurnBackOut) {
  foundation::TaskPool pool(1);
  SequentialTaskQueue queue(pool);
  pool.shutdown();
  std::atomic<int> runs{0};
  auto receipt = queue.enqueue(request("chat_1", "turn_a"),
                               [&](SubmitChatTurnRequest, ActiveTurnControl&) { ++runs; });
  ASSERT_FALSE(receipt);
  EXPECT_EQ(receipt.error(), TurnQueueError::worker_unavailable);
  EXPECT_EQ(queue.clear("chat_1"), (ClearQueueReceipt{1, "chat_1", 0}));
  EXPECT_TRUE(queue.register_active_turn("chat_1", "turn_s"));
  EXPECT_EQ(queue.deregister_active_turn("chat_1", "turn_s").error(),
            TurnQueueError::worker_unavailable);
  EXPECT_EQ(runs, 0);
}

// The worker runs on the pool's thread, "vask-task-0": its first allocation, made while it starts
// the queued turn, fails. The turn still runs, and so do later ones.
TEST(SessionQueueWakeTest, AnAllocationFailureWhileStartingATurnLosesNothing) {
  foundation::TaskPool pool(1);
  SequentialTaskQueue queue(pool);
  std::atomic<int> runs{0};
  const auto count_run = [&](SubmitChatTurnRequest, ActiveTurnControl&) { ++runs; };
  failed_allocations = 0;
  failing_thread_prefix = "vask-task";
  ASSERT_TRUE(queue.enqueue(request("chat_1", "turn_a"), count_run));
  EXPECT_TRUE(eventually([&] { return runs == 1; }));
  EXPECT_EQ(failed_allocations, 1);
  ASSERT_TRUE(queue.enqueue(request("chat_1", "turn_b"), count_run));
  EXPECT_TRUE(eventually([&] { return runs == 2; }));
}

TEST(SessionQueueLifetimeTest, ATurnMayHoldTheLastReferenceToItsQueue) {
  foundation::TaskPool pool(1);
  std::atomic<bool> destroyed{false};
  std::shared_ptr<SequentialTaskQueue> queue(new SequentialTaskQueue(pool),
                                             [&](SequentialTaskQueue* doomed) {
                                               delete doomed;
                                               destroyed = true;
                                             });
  Gate gate;
  auto receipt = queue->enqueue(request("chat_1", "turn_a"),
                                [owner = queue, &gate](SubmitChatTurnRequest, ActiveTurnControl&) {
                                  gate.wait();
                                });
  ASSERT_TRUE(receipt);
  queue.reset();
  gate.open();
  EXPECT_TRUE(eventually([&] { return destroyed.load(); }));
}

// Whoever closes the queue may release the application at once: by then no turn's thread may
// hold anything of it. The body's capture is slow to let go, so that a thread counted out before
// its body was destroyed would still hold it when close returns.
TEST(SessionQueueLifetimeTest, CloseWaitsUntilTheRunningTurnsLetGoOfTheirBodies) {
  struct SlowToRelease {
    ~SlowToRelease() { std::this_thread::sleep_for(20ms); }
  };
  foundation::TaskPool pool(1);
  SequentialTaskQueue queue(pool);
  auto held = std::make_shared<SlowToRelease>();
  const std::weak_ptr<SlowToRelease> watched = held;
  std::atomic<bool> running{false};
  ASSERT_TRUE(queue.enqueue(request("chat_1", "turn_a"),
                            [held = std::move(held), &running](SubmitChatTurnRequest,
                                                               ActiveTurnControl& control) {
                              running = true;
                              static_cast<void>(control.cancellation().wait_for(kHung));
                            }));
  ASSERT_TRUE(eventually([&] { return running.load(); }));
  EXPECT_TRUE(queue.close(foundation::deadline_after(kHung)));
  EXPECT_TRUE(watched.expired());
}

// A closed queue refuses later turns; a turn that ignores its cancellation makes close give up at
// its deadline and is still waited for when the queue is destroyed.
TEST(SessionQueueLifetimeTest, AClosedQueueRefusesTurnsAndCloseKeepsItsDeadline) {
  foundation::TaskPool pool(1);
  Gate gate;
  std::atomic<bool> running{false};
  std::atomic<bool> ended{false};
  {
    SequentialTaskQueue queue(pool);
    ASSERT_TRUE(queue.enqueue(request("chat_1", "turn_a"),
                              [&](SubmitChatTurnRequest, ActiveTurnControl&) {
                                running = true;
                                gate.wait();
                                ended = true;
                              }));
    ASSERT_TRUE(eventually([&] { return running.load(); }));
    EXPECT_FALSE(queue.close(foundation::deadline_after(10ms)));
    EXPECT_EQ(queue.enqueue(request("chat_2", "turn_b"), [](SubmitChatTurnRequest,
                                                            ActiveTurnControl&) {})
                  .error(),
              TurnQueueError::worker_unavailable);
    EXPECT_EQ(queue.register_active_turn("chat_3", "turn_c").error(),
              TurnQueueError::worker_unavailable);
    gate.open();
  }
  EXPECT_TRUE(ended);
}

// The thread of a directly submitted turn, once leased, counts like a queued turn's: close waits
// for the lease to end, and a closed queue grants no more leases.
TEST(SessionQueueLifetimeTest, CloseWaitsForLeasedTurnThreads) {
  foundation::TaskPool pool(1);
  SequentialTaskQueue queue(pool);
  auto lease = std::make_optional(queue.lease_turn_thread());
  ASSERT_TRUE(*lease);
  EXPECT_FALSE(queue.close(foundation::deadline_after(10ms)));
  lease.reset();
  EXPECT_TRUE(queue.close(foundation::deadline_after(kHung)));
  EXPECT_EQ(queue.lease_turn_thread().error(), TurnQueueError::worker_unavailable);
}

// The digest part was computed with sha256sum over "chat_1", NUL, "Hello", NUL, the time, NUL, "1".
TEST(QueuedTurnRequestTest, TurnIdGolden) {
  const SubmitChatTurnRequest r =
      queued_turn_request_at("chat_1", "Hello", std::nullopt, 1700000000000, 1);
  EXPECT_EQ(r.turn_id, "turn_q_1700000000000_1_c2964012a3ad");
  EXPECT_EQ(r.operation_id, "operation_" + r.turn_id);
  EXPECT_EQ(r.session_id, "chat_1");
  EXPECT_EQ(r.prompt, "Hello");
  EXPECT_TRUE(r.attachment_ids.empty());
  EXPECT_FALSE(r.quick_action || r.quick_launcher || r.selected_folder_path);

  const SubmitChatTurnRequest a = new_queued_turn_request("chat_1", "Hi", std::nullopt);
  const SubmitChatTurnRequest b = new_queued_turn_request("chat_1", "Hi", std::nullopt);
  EXPECT_NE(a.turn_id, b.turn_id);
  EXPECT_TRUE(a.turn_id.starts_with("turn_q_"));
}

}  // namespace
}  // namespace vask::turns
