// The raw way to a connection of a store handle, for the store's own code, its accessors and its
// tests. Other areas go through the accessors (journal/accessors.hpp), which bound a connection
// to one call.
#pragma once

#include <expected>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// A keyed connection of `store` that has just read the schema table, for the caller alone until
// released: an idle one from the pool, else a newly opened one. Takes the initialization lock
// only while opening and probing. Safe from any thread.
// Errors: "data_store_busy" when the initialization lock is broken; "data_storage_failed" when
// the file cannot be opened or set up; "data_key_unavailable" when the probe fails.
std::expected<Connection, NativeDataError> open_store_connection(const DataStore& store);

}  // namespace vask::data::store
