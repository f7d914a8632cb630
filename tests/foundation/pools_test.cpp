#include "foundation/pools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/channel.hpp"
#include "foundation/error.hpp"
#include "foundation/thread_name.hpp"

namespace vask::foundation {
namespace {

using namespace std::chrono_literals;

// Long enough that reaching it means the pool hung.
constexpr auto kHung = 60s;

TEST(WorkerPool, JobValueReachesTheWaiter) {
  TaskPool pool(2);
  EXPECT_EQ(pool.submit([] { return 42; }).wait(), 42);
}

TEST(WorkerPool, JobReturningAResultPassesItsErrorThrough) {
  TaskPool pool(2);
  auto handle =
      pool.submit([]() -> Result<int> { return fail("store_busy", "the store is busy"); });
  const Result<int> result = handle.wait();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "store_busy");
}

TEST(WorkerPool, VoidJobGivesAStatus) {
  TaskPool pool(2);
  std::atomic<bool> ran{false};
  const Status status = pool.submit([&] { ran = true; }).wait();
  EXPECT_TRUE(status.has_value());
  EXPECT_TRUE(ran);
}

TEST(WorkerPool, MoveOnlyJobsAreAccepted) {
  BlockingPool pool(2);
  auto value = std::make_unique<int>(7);
  EXPECT_EQ(pool.submit([value = std::move(value)] { return *value; }).wait(), 7);
}

TEST(WorkerPool, ThrowingJobReportsWorkerFailedAndThePoolKeepsWorking) {
  TaskPool pool(1);  // one thread: the next job runs on the thread the failure happened on
  auto failing = pool.submit([]() -> int { throw std::runtime_error("secret detail /home/ada"); });
  auto next = pool.submit([] { return std::string("still working"); });

  const Result<int> failed = failing.wait();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "worker_failed");
  EXPECT_FALSE(failed.error().message.empty());
  EXPECT_EQ(failed.error().message.find("secret"), std::string::npos);
  EXPECT_EQ(next.wait(), "still working");
}

TEST(WorkerPool, ManyJobsAllRun) {
  TaskPool pool(4);
  std::atomic<int> runs{0};
  std::vector<JobHandle<int>> handles;
  for (int i = 0; i < 1000; ++i) {
    handles.push_back(pool.submit([&runs, i] {
      ++runs;
      return i;
    }));
  }
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(handles[i].wait(), i);
  EXPECT_EQ(runs, 1000);
}

TEST(WorkerPool, ResultCanBeTakenOnlyOnce) {
  TaskPool pool(1);
  auto handle = pool.submit([] { return 1; });
  EXPECT_EQ(handle.wait(), 1);
  EXPECT_FALSE(handle.valid());
  EXPECT_EQ(handle.wait().error().code, "job_result_taken");
}

TEST(WorkerPool, WaitForGivesUpWhileTheJobRuns) {
  TaskPool pool(1);
  WakeChannel release;
  auto handle = pool.submit([&] {
    release.wait();
    return 5;
  });
  EXPECT_FALSE(handle.wait_for(10ms).has_value());
  release.notify();
  EXPECT_EQ(handle.wait_for(kHung), Result<int>(5));
}

TEST(WorkerPool, SubmittingAfterShutdownGivesAnErrorValue) {
  TaskPool pool(2);
  pool.shutdown();
  const Result<int> result = pool.submit([] { return 1; }).wait();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "pool_shut_down");
  pool.shutdown();  // idempotent
}

// One thread busy with a held job, a queue behind it, then shutdown: the running job finishes,
// the queued ones are dropped and their waiters told so, and nothing hangs.
TEST(WorkerPool, ShutdownWithQueuedJobsDropsThemWithoutHanging) {
  TaskPool pool(1);
  WakeChannel started;
  WakeChannel release;
  auto running = pool.submit([&] {
    started.notify();
    release.wait();
    return 1;
  });
  started.wait();
  std::vector<JobHandle<int>> queued;
  for (int i = 0; i < 50; ++i) queued.push_back(pool.submit([] { return 2; }));

  std::jthread stopper([&] { pool.shutdown(); });
  // Once a submission is refused, shutdown has begun and no queued job can start any more.
  while (!pool.submit([] { return 0; }).wait_for(0ms).has_value())
    std::this_thread::sleep_for(1ms);
  release.notify();

  EXPECT_EQ(running.wait_for(kHung), Result<int>(1));
  for (auto& handle : queued) {
    const auto result = handle.wait_for(kHung);
    ASSERT_TRUE(result.has_value()) << "a queued job's waiter was never told";
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().code, "pool_shut_down");
  }
}

TEST(WorkerPool, DestroyingAPoolWithQueuedJobsReturns) {
  std::vector<JobHandle<void>> handles;
  {
    BlockingPool pool(2);
    for (int i = 0; i < 100; ++i)
      handles.push_back(pool.submit([] { std::this_thread::sleep_for(1ms); }));
  }
  for (auto& handle : handles) {
    const Status status = handle.wait();
    EXPECT_TRUE(status.has_value() || status.error().code == "pool_shut_down");
  }
}

TEST(WorkerPool, ThreadsAreNamedAfterThePool) {
  TaskPool tasks(2);
  EXPECT_EQ(tasks.thread_count(), 2u);
  const auto task_thread = tasks.submit([] { return current_thread_name(); }).wait();
  ASSERT_TRUE(task_thread.has_value());
  EXPECT_TRUE(*task_thread == "vask-task-0" || *task_thread == "vask-task-1") << *task_thread;

  // Twelve threads: "vask-blocking-10" and "-11" are cut to 15 bytes.
  BlockingPool blocking(12);
  std::set<std::string> names;
  std::vector<JobHandle<std::string>> handles;
  std::atomic<int> started{0};
  for (int i = 0; i < 12; ++i) {
    // Each job holds its thread until all twelve run, so every thread reports its name once.
    handles.push_back(blocking.submit([&] {
      ++started;
      while (started < 12) std::this_thread::sleep_for(1ms);
      return current_thread_name();
    }));
  }
  for (auto& handle : handles) names.insert(handle.wait().value_or("?"));
  EXPECT_EQ(names.size(), 10u);  // "-0".."-9"; "-10" and "-11" are cut to "vask-blocking-1"
  EXPECT_TRUE(names.contains("vask-blocking-0"));
  EXPECT_TRUE(names.contains("vask-blocking-1"));
  EXPECT_TRUE(names.contains("vask-blocking-9"));
}

TEST(WorkerPool, DefaultSizesAreSmallForTasksAndLargerForBlockingWork) {
  EXPECT_GE(TaskPool::default_thread_count(), 2u);
  EXPECT_LE(TaskPool::default_thread_count(), 8u);
  EXPECT_GE(BlockingPool::default_thread_count(), 16u);
}

}  // namespace
}  // namespace vask::foundation
