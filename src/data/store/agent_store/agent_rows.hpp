// Reading agents: the one query that joins an agent with its profile, model policy, mod policy
// and bound mods, the mapping of its row to an AgentRecord, and the reads built on it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "data/agent_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

inline constexpr std::string_view kAgentEntity = "agent";

// The head of every agent read; callers append their WHERE (and ORDER BY) clause.
extern const std::string_view kAgentQuery;

// One row of kAgentQuery as an AgentRecord. A row whose provider and model make no routing mode,
// whose template, traits or mod list does not decode, or whose numbers leave their range fails.
SqlResult<AgentRecord> agent_row(const Statement& row);

// The agent `agent_id` on the caller's connection. "data_not_found" for "agent" when there is
// none; "data_storage_failed" when the query or the row fails.
std::expected<AgentRecord, NativeDataError> select_agent(Connection& connection,
                                                         std::string_view agent_id);

// Every agent (archived ones only when asked), favourites first, then the most recently updated,
// then by id. The first failing row fails the whole list with "data_storage_failed".
std::expected<std::vector<AgentRecord>, NativeDataError> list_agents(const DataStore& store,
                                                                     bool include_archived);

}  // namespace vask::data::store
