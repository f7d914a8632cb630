#include "foundation/guarded_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error.hpp"

namespace vask::foundation {
namespace {

struct Account {
  std::string owner;
  int balance = 0;
};

// A caller's own mapping of a broken lock to its coded error.
Result<int> read_balance(GuardedMutex<Account>& account) {
  auto guard = account.lock();
  if (!guard) return fail("data_lock_failed", "the account lock was poisoned");
  return (*guard)->balance;
}

// Throws while holding a guard made by `acquire`, and swallows the exception outside its scope.
template <class Acquire>
void throw_while_holding(Acquire acquire) {
  try {
    auto guard = acquire();
    ASSERT_TRUE(guard.has_value());
    throw std::runtime_error("failure while the lock is held");
  } catch (const std::runtime_error&) {
  }
}

// --- GuardedMutex -------------------------------------------------------------------------------

TEST(GuardedMutex, GuardGivesAccessToTheValue) {
  GuardedMutex<Account> account(Account{"ada", 10});
  {
    auto guard = account.lock();
    ASSERT_TRUE(guard.has_value());
    (*guard)->balance += 5;
  }
  EXPECT_EQ(read_balance(account), 15);
  EXPECT_FALSE(account.is_broken());
}

TEST(GuardedMutex, ExceptionEscapingALockedScopeBreaksTheLock) {
  GuardedMutex<Account> account;
  throw_while_holding([&] { return account.lock(); });

  EXPECT_TRUE(account.is_broken());
  EXPECT_EQ(account.lock().error(), LockBroken{});
  EXPECT_EQ(read_balance(account).error().code, "data_lock_failed");
}

TEST(GuardedMutex, ExceptionCaughtInsideTheLockedScopeLeavesItWhole) {
  GuardedMutex<int> counter(1);
  {
    auto guard = counter.lock();
    ASSERT_TRUE(guard.has_value());
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(counter.is_broken());
  EXPECT_TRUE(counter.lock().has_value());
}

// A guard taken and released inside a destructor that runs during unwinding did not see the
// exception start, so it must not break the lock.
TEST(GuardedMutex, GuardMadeDuringUnwindingAndReleasedNormallyLeavesItWhole) {
  GuardedMutex<int> counter(0);
  struct TouchOnDestruction {
    GuardedMutex<int>& counter;
    ~TouchOnDestruction() {
      if (auto guard = counter.lock()) ++**guard;
    }
  };
  try {
    TouchOnDestruction touch{counter};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(counter.is_broken());
  auto guard = counter.lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(**guard, 1);
}

TEST(GuardedMutex, TryLockReportsBusyThenBroken) {
  GuardedMutex<int> counter(0);
  {
    auto held = counter.lock();
    ASSERT_TRUE(held.has_value());
    std::thread other([&] {
      auto attempt = counter.try_lock();
      ASSERT_TRUE(attempt.has_value());
      EXPECT_FALSE(attempt->has_value());
    });
    other.join();
  }
  throw_while_holding([&] { return counter.lock(); });
  EXPECT_EQ(counter.try_lock().error(), LockBroken{});
}

TEST(GuardedMutex, ManyThreadsIncrementingUnderTheGuardLoseNoUpdate) {
  constexpr int kThreads = 8;
  constexpr int kIncrements = 20000;
  GuardedMutex<long> counter(0);
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&] {
        for (int i = 0; i < kIncrements; ++i) {
          auto guard = counter.lock();
          ASSERT_TRUE(guard.has_value());
          ++**guard;
        }
      });
    }
  }
  auto guard = counter.lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(**guard, long{kThreads} * kIncrements);
}

TEST(PlainMutex, BreaksLikeAValuedMutex) {
  PlainMutex process_lock;
  EXPECT_TRUE(process_lock.lock().has_value());
  throw_while_holding([&] { return process_lock.lock(); });
  EXPECT_TRUE(process_lock.is_broken());
  EXPECT_EQ(process_lock.lock().error(), LockBroken{});
  EXPECT_EQ(process_lock.try_lock().error(), LockBroken{});
}

// --- GuardedRwLock ------------------------------------------------------------------------------

TEST(GuardedRwLock, ReadersSeeWhatTheWriterWrote) {
  GuardedRwLock<std::vector<int>> values;
  {
    auto writer = values.write();
    ASSERT_TRUE(writer.has_value());
    (*writer)->push_back(7);
  }
  auto reader = values.read();
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(**reader, std::vector<int>{7});
}

TEST(GuardedRwLock, ReadersHoldTheLockTogether) {
  GuardedRwLock<int> value(3);
  auto first = value.read();
  ASSERT_TRUE(first.has_value());
  int seen = 0;
  std::thread second_reader([&] {
    auto second = value.read();
    ASSERT_TRUE(second.has_value());
    seen = **second;
  });
  second_reader.join();  // would never return if readers excluded each other
  EXPECT_EQ(seen, 3);
}

TEST(GuardedRwLock, ExceptionUnderAReadGuardBreaksIt) {
  GuardedRwLock<int> value(1);
  throw_while_holding([&] { return value.read(); });

  EXPECT_TRUE(value.is_broken());
  EXPECT_EQ(value.read().error(), LockBroken{});
  EXPECT_EQ(value.write().error(), LockBroken{});
}

TEST(GuardedRwLock, ExceptionUnderAWriteGuardBreaksIt) {
  GuardedRwLock<int> value(1);
  throw_while_holding([&] { return value.write(); });

  EXPECT_TRUE(value.is_broken());
  EXPECT_EQ(value.read().error(), LockBroken{});
  EXPECT_EQ(value.write().error(), LockBroken{});
}

}  // namespace
}  // namespace vask::foundation
