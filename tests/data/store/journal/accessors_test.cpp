#include "data/store/journal/accessors.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "data/store/sql/row_mapping.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::StoreRoot;

// What a setup-style caller answers with: its own error type, made from the accessor's failure.
struct SetupError {
  std::string code;
  std::string message;
};
using SetupResult = std::expected<std::int64_t, SetupError>;

SetupResult setup_unavailable(const AccessFailure& failure) {
  return std::unexpected(SetupError{
      "setup_storage_unavailable",
      failure.reason == AccessFailureReason::write_lock_broken ? "lock" : failure.error.code});
}

void break_lock(foundation::PlainMutex& lock) {
  try {
    auto held = lock.lock();
    ASSERT_TRUE(held);
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

class Accessors : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened) << opened.error().text();
    store_.emplace(std::move(*opened));
  }

  // Counts agents while reporting whether the write lock was held meanwhile.
  SetupResult count_agents(bool& lock_was_held) {
    return with_write_locked_connection(
        *store_,
        [&](Connection& connection) -> SetupResult {
          auto attempt = store_->write_lock().try_lock();
          lock_was_held = attempt.has_value() && !attempt->has_value();
          auto count = query_single_row(connection, "SELECT count(*) FROM agents",
                                        [](const Statement& row) { return row.column_i64(0); });
          if (!count) return std::unexpected(SetupError{"setup_failed", count.error().message});
          return *count;
        },
        setup_unavailable);
  }

  StoreRoot root_;
  std::optional<DataStore> store_;
};

TEST_F(Accessors, WriteLockedCallHoldsTheLockOnlyForTheCall) {
  bool lock_was_held = false;
  SetupResult counted = count_agents(lock_was_held);
  ASSERT_TRUE(counted);
  EXPECT_EQ(*counted, 1);
  EXPECT_TRUE(lock_was_held);
  auto after = store_->write_lock().try_lock();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->has_value());
}

TEST_F(Accessors, BrokenWriteLockRefusesLockedCallsWhileUnlockedOnesGoOn) {
  break_lock(store_->write_lock());
  bool lock_was_held = false;
  SetupResult refused = count_agents(lock_was_held);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "setup_storage_unavailable");
  EXPECT_EQ(refused.error().message, "lock");
  EXPECT_FALSE(lock_was_held) << "the caller's code must not run";

  auto read = with_connection(*store_, [](Connection& connection) {
    auto count = query_single_row(connection, "SELECT count(*) FROM agents",
                                  [](const Statement& row) { return row.column_i64(0); });
    return count ? std::expected<std::int64_t, NativeDataError>(*count)
                 : std::unexpected(count.error().storage());
  });
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, 1);
}

TEST_F(Accessors, ConnectionFailureReachesBothKindsOfCaller) {
  break_lock(store_->initialization_lock());
  bool lock_was_held = false;
  SetupResult refused = count_agents(lock_was_held);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, kDataStoreBusy);

  auto read = with_connection(*store_, [](Connection&) {
    return std::expected<int, NativeDataError>(1);
  });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, kDataStoreBusy);
}

TEST_F(Accessors, AFailureEscapingTheLockedCallBreaksTheWriteLock) {
  EXPECT_THROW(with_write_locked_connection(
                   *store_, [](Connection&) -> SetupResult { throw std::runtime_error("bug"); },
                   setup_unavailable),
               std::runtime_error);
  EXPECT_TRUE(store_->write_lock().is_broken());
}

}  // namespace
}  // namespace vask::data::store
