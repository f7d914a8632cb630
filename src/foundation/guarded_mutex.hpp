// Locks that own the value they protect and break when an exception escapes while they are held.
//
// `GuardedMutex<T>` and `GuardedRwLock<T>` hand out guards through `lock()` / `read()` / `write()`;
// the value is reachable only through a guard. If a guard is destroyed during stack unwinding (an
// exception thrown after the guard was made is escaping its scope), the value may be half-updated,
// so the lock is marked broken for good: every later `lock()`/`read()`/`write()` returns
// `std::unexpected(LockBroken{})` instead of a guard. Callers map that to their own coded error:
//
//   auto guard = state_.lock();
//   if (!guard) return fail("startup_state_lock_failed", "the startup store lock was poisoned");
//   (*guard)->field = 1;
//
// `GuardedMutex<void>` (alias `PlainMutex`) protects no value: it is for process-wide locks that
// serialise work rather than guard data.
#pragma once

#include <atomic>
#include <expected>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace vask::foundation {

// The error a locker receives once the lock is broken.
struct LockBroken {
  friend bool operator==(const LockBroken&, const LockBroken&) = default;
};

namespace detail {

// Sets `*broken` when destroyed while an exception thrown after its construction is propagating.
// A moved-from sentinel does nothing.
class UnwindSentinel {
 public:
  explicit UnwindSentinel(std::atomic<bool>* broken) noexcept;
  UnwindSentinel(UnwindSentinel&& other) noexcept;
  UnwindSentinel& operator=(UnwindSentinel&&) = delete;
  ~UnwindSentinel();

 private:
  std::atomic<bool>* broken_;
  int uncaught_at_construction_;
};

}  // namespace detail

template <class T>
class GuardedMutex;
template <class T>
class GuardedRwLock;

// Holds a lock (of kind `Lock`) on the value `Value` until destroyed. Move-only.
// `Value` is `void` for a mutex without a value; then the guard gives no access, it only holds.
template <class Value, class Lock>
class LockGuard {
 public:
  LockGuard(LockGuard&&) noexcept = default;
  LockGuard& operator=(LockGuard&&) = delete;
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() = default;

  std::add_lvalue_reference_t<Value> operator*() const noexcept requires(!std::is_void_v<Value>) {
    return *value_;
  }
  Value* operator->() const noexcept requires(!std::is_void_v<Value>) { return value_; }

 private:
  template <class>
  friend class GuardedMutex;
  template <class>
  friend class GuardedRwLock;

  LockGuard(Lock lock, std::atomic<bool>* broken, Value* value) noexcept
      : lock_(std::move(lock)), sentinel_(broken), value_(value) {}

  // Declared before the sentinel so that the sentinel (destroyed first) marks the lock broken
  // while it is still held.
  Lock lock_;
  detail::UnwindSentinel sentinel_;
  Value* value_;
};

// A mutex that owns a `T`. Not copyable or movable.
template <class T>
class GuardedMutex {
 public:
  using Guard = LockGuard<T, std::unique_lock<std::mutex>>;

  GuardedMutex() = default;
  explicit GuardedMutex(T value) : value_(std::move(value)) {}
  template <class... Args>
  explicit GuardedMutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  GuardedMutex(const GuardedMutex&) = delete;
  GuardedMutex& operator=(const GuardedMutex&) = delete;

  // Blocks until the lock is held. Returns the guard, or LockBroken (not holding the lock).
  std::expected<Guard, LockBroken> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (broken_.load(std::memory_order_acquire)) return std::unexpected(LockBroken{});
    return Guard(std::move(lock), &broken_, &value_);
  }

  // Never blocks. Returns nullopt inside the expected when another holder has the lock.
  std::expected<std::optional<Guard>, LockBroken> try_lock() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::optional<Guard>();
    if (broken_.load(std::memory_order_acquire)) return std::unexpected(LockBroken{});
    return std::optional<Guard>(Guard(std::move(lock), &broken_, &value_));
  }

  bool is_broken() const noexcept { return broken_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

// A mutex with no value: it serialises work. Breaks the same way.
template <>
class GuardedMutex<void> {
 public:
  using Guard = LockGuard<void, std::unique_lock<std::mutex>>;

  GuardedMutex() = default;
  GuardedMutex(const GuardedMutex&) = delete;
  GuardedMutex& operator=(const GuardedMutex&) = delete;

  std::expected<Guard, LockBroken> lock();
  std::expected<std::optional<Guard>, LockBroken> try_lock();
  bool is_broken() const noexcept { return broken_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
};

using PlainMutex = GuardedMutex<void>;

// A read-write lock that owns a `T`: many readers (const access) or one writer. An exception
// escaping while either kind of guard is held breaks it. Not copyable or movable.
template <class T>
class GuardedRwLock {
 public:
  using ReadGuard = LockGuard<const T, std::shared_lock<std::shared_mutex>>;
  using WriteGuard = LockGuard<T, std::unique_lock<std::shared_mutex>>;

  GuardedRwLock() = default;
  explicit GuardedRwLock(T value) : value_(std::move(value)) {}
  template <class... Args>
  explicit GuardedRwLock(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  GuardedRwLock(const GuardedRwLock&) = delete;
  GuardedRwLock& operator=(const GuardedRwLock&) = delete;

  // Blocks until shared access is held. Returns the guard, or LockBroken (not holding the lock).
  std::expected<ReadGuard, LockBroken> read() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (broken_.load(std::memory_order_acquire)) return std::unexpected(LockBroken{});
    return ReadGuard(std::move(lock), &broken_, &value_);
  }

  // Blocks until exclusive access is held. Returns the guard, or LockBroken (not holding the lock).
  std::expected<WriteGuard, LockBroken> write() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (broken_.load(std::memory_order_acquire)) return std::unexpected(LockBroken{});
    return WriteGuard(std::move(lock), &broken_, &value_);
  }

  bool is_broken() const noexcept { return broken_.load(std::memory_order_acquire); }

 private:
  std::shared_mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

}  // namespace vask::foundation
