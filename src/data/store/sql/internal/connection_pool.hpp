// Keyed connections kept open between store calls, so that the passphrase stretching of the
// database library is paid once per connection instead of once per call. Shared by every copy
// of a store handle; safe to use from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// How many idle connections a store keeps; more are closed when released.
inline constexpr std::size_t kConnectionPoolCapacity = 4;

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  explicit ConnectionPool(std::size_t capacity) : capacity_(capacity) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The most recently returned idle connection, bound to this pool; nothing when none is idle.
  std::optional<Connection> take();

  // Binds `connection` to this pool: when released, it comes back here if reusable.
  // Requires: the pool is owned by a std::shared_ptr.
  Connection adopt(Connection connection);

  std::size_t idle_count() const;

 private:
  friend class Connection;
  // Keeps `database` idle, or closes it when the pool is full.
  void give_back(std::unique_ptr<detail::OpenDatabase> database);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<detail::OpenDatabase>> idle_;  // guarded by mutex_
};

}  // namespace vask::data::store
