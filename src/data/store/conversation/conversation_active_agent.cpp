#include "data/store/conversation/conversation_active_agent.hpp"

#include <cstdint>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

SqlResult<std::int64_t> count_row(const Statement& row) {
  auto columns = read_columns<std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  return std::get<0>(*columns);
}

}  // namespace

std::expected<bool, NativeDataError> chat_session_has_active_agent(const DataStore& store,
                                                                   std::string_view session_id) {
  return with_connection(store, [&](Connection& connection) -> std::expected<bool, NativeDataError> {
    auto count = query_single_row(
        connection,
        "SELECT COUNT(*) FROM chat_session_agents s JOIN agents a ON a.agent_id = s.agent_id "
        "AND a.archived_at_ms IS NULL WHERE s.session_id = ?1",
        count_row, session_id);
    if (!count) return std::unexpected(count.error().storage());
    return *count > 0;
  });
}

}  // namespace vask::data::store
