#include "data/store/conversation/conversation_active_agent.hpp"

#include "data/store/agent_store/chat_agent_binding.hpp"

namespace vask::data::store {

std::expected<bool, NativeDataError> chat_session_has_active_agent(const DataStore& store,
                                                                   std::string_view session_id) {
  auto agent = active_agent_for_session(store, session_id);
  if (!agent) return std::unexpected(std::move(agent.error()));
  return agent->has_value();
}

}  // namespace vask::data::store
