// How code outside the store module reaches its own tables through a store handle: a connection
// for the length of one call, with or without the store's write lock, and the failures of the
// store's part reported in a form the caller converts to its own error type.
#pragma once

#include <expected>
#include <type_traits>
#include <utility>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// Why an accessor did not run the caller's code.
enum class AccessFailureReason { write_lock_broken, connection_failed };

struct AccessFailure {
  AccessFailureReason reason;
  // For write_lock_broken: "data_lock_failed", "data-store write lock was poisoned".
  // For connection_failed: the error of open_store_connection().
  NativeDataError error;
};

// Takes the write lock, opens a connection and returns `body(connection)` unchanged. When the lock
// is broken or the connection fails, returns `on_failure(failure)` instead and `body` does not
// run. The connection is released before the lock. A failure escaping `body` breaks the lock.
// Requires: `body` takes Connection& and does not take the write lock itself (it is not
// re-entrant); `on_failure` takes const AccessFailure& and returns the type `body` returns.
template <class Body, class OnFailure>
std::invoke_result_t<Body&, Connection&> with_write_locked_connection(const DataStore& store,
                                                                      Body&& body,
                                                                      OnFailure&& on_failure) {
  auto guard = store.write_lock().lock();
  if (!guard) {
    return on_failure(AccessFailure{
        AccessFailureReason::write_lock_broken,
        NativeDataError::make(kDataLockFailed, kWriteLockPoisonedDiagnostic)});
  }
  std::expected<Connection, NativeDataError> connection = open_store_connection(store);
  if (!connection) {
    return on_failure(
        AccessFailure{AccessFailureReason::connection_failed, std::move(connection.error())});
  }
  return body(*connection);
}

// Opens a connection without any store lock and returns `body(connection)` unchanged; a failed
// connection is returned as its NativeDataError and `body` does not run.
// Requires: `body` takes Connection& and returns a std::expected whose error type can be made
// from a NativeDataError.
template <class Body>
std::invoke_result_t<Body&, Connection&> with_connection(const DataStore& store, Body&& body) {
  std::expected<Connection, NativeDataError> connection = open_store_connection(store);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return body(*connection);
}

}  // namespace vask::data::store
