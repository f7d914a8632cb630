#include "data/store/sql/internal/connection_pool.hpp"

#include <utility>

namespace vask::data::store {

std::optional<Connection> ConnectionPool::take() {
  std::unique_ptr<detail::OpenDatabase> database;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) return std::nullopt;
    database = std::move(idle_.back());
    idle_.pop_back();
  }
  return adopt(Connection(std::move(database)));
}

Connection ConnectionPool::adopt(Connection connection) {
  connection.pool_ = shared_from_this();
  return connection;
}

std::size_t ConnectionPool::idle_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

void ConnectionPool::give_back(std::unique_ptr<detail::OpenDatabase> database) {
  std::unique_ptr<detail::OpenDatabase> surplus;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() < capacity_) {
      idle_.push_back(std::move(database));
      return;
    }
    surplus = std::move(database);
  }
  // Closed here, outside the lock.
}

}  // namespace vask::data::store
