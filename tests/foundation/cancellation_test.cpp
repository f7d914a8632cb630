#include "foundation/cancellation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace vask::foundation {
namespace {

using namespace std::chrono_literals;

// Long enough that reaching it means the waiter was never woken.
constexpr auto kNeverWoken = 60s;

TEST(CancellationToken, CopiesShareOneState) {
  CancellationToken token;
  const CancellationToken copy = token;
  EXPECT_FALSE(copy.is_cancelled());
  token.cancel();
  EXPECT_TRUE(copy.is_cancelled());
  EXPECT_TRUE(copy.stop_token().stop_requested());
}

TEST(CancellationToken, CancellingAParentCancelsEveryDescendant) {
  CancellationToken parent;
  const CancellationToken child = parent.child();
  const CancellationToken grandchild = child.child();
  EXPECT_FALSE(grandchild.is_cancelled());

  parent.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_TRUE(grandchild.is_cancelled());
}

TEST(CancellationToken, CancellingAChildLeavesTheParentRunning) {
  CancellationToken parent;
  const CancellationToken child = parent.child();
  child.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_FALSE(parent.is_cancelled());
}

TEST(CancellationToken, ChildOfACancelledParentStartsCancelled) {
  CancellationToken parent;
  parent.cancel();
  EXPECT_TRUE(parent.child().is_cancelled());
}

TEST(CancellationToken, LinkedTokenFollowsAThreadsStopToken) {
  std::stop_source thread_stop;
  const CancellationToken token = CancellationToken::linked_to(thread_stop.get_token());
  EXPECT_FALSE(token.is_cancelled());
  thread_stop.request_stop();
  EXPECT_TRUE(token.is_cancelled());
}

TEST(CancellationToken, ChildOutlivingItsParentStillWorks) {
  CancellationToken child;
  {
    CancellationToken parent;
    child = parent.child();
  }
  EXPECT_FALSE(child.is_cancelled());
  child.cancel();
  EXPECT_TRUE(child.is_cancelled());
}

TEST(CancellationToken, CallbackRunsOnceOnCancellation) {
  CancellationToken token;
  int runs = 0;
  const auto registration = token.on_cancel([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  token.cancel();
  token.cancel();
  EXPECT_EQ(runs, 1);
}

TEST(CancellationToken, CallbackOnAnAlreadyCancelledTokenRunsAtOnce) {
  CancellationToken token;
  token.cancel();
  bool ran = false;
  const auto registration = token.on_cancel([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(CancellationToken, DroppedRegistrationDoesNotRun) {
  CancellationToken token;
  bool ran = false;
  {
    const auto registration = token.on_cancel([&] { ran = true; });
  }
  token.cancel();
  EXPECT_FALSE(ran);
}

TEST(CancellationToken, WaitTimesOutWhenNotCancelled) {
  const CancellationToken token;
  EXPECT_FALSE(token.wait_for(20ms));
}

TEST(CancellationToken, WaitReturnsAtOnceWhenAlreadyCancelled) {
  CancellationToken token;
  token.cancel();
  EXPECT_TRUE(token.wait_for(kNeverWoken));
}

TEST(CancellationToken, CancellingTheParentWakesAWaiterOnAChild) {
  CancellationToken parent;
  const CancellationToken child = parent.child();
  std::atomic<bool> woke_cancelled{false};
  const auto started = std::chrono::steady_clock::now();
  std::thread waiter([&] { woke_cancelled = child.wait_for(kNeverWoken); });
  std::this_thread::sleep_for(20ms);
  parent.cancel();
  waiter.join();
  EXPECT_TRUE(woke_cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kNeverWoken / 2);
}

TEST(WaitForStop, TokenThatCannotStopSleepsTheTimeout) {
  EXPECT_FALSE(wait_for_stop(std::stop_token(), 10ms));
}

}  // namespace
}  // namespace vask::foundation
