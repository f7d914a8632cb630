// The listing of connection rows (apple, MCP, connector and channel connections) that the turn
// runtime, the routine runtime and the connection listing command share.
#pragma once

#include <expected>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"
#include "data/workflow_records.hpp"

namespace vask::data::store {

// Reads one row of the listing query: the eleven columns from connection_id to updated_at_ms in
// table order. An unknown kind or state, or a capability list that is not a JSON list of texts,
// is a conversion error carrying the parser's diagnostic.
SqlResult<ConnectionRecord> connection_row(const Statement& row);

// Every connection that is not disconnected, most recently changed first (ties by id, ascending).
// Takes no lock. Errors: the connection's own; "data_storage_failed" for any query, row or
// conversion failure, and then no partial list.
std::expected<std::vector<ConnectionRecord>, NativeDataError> list_connections(
    const DataStore& store);

}  // namespace vask::data::store
