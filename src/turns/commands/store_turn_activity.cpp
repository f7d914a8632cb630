#include "turns/commands/store_turn_activity.hpp"

#include "data/store/conversation/conversation_activity.hpp"

namespace vask::turns::commands {

ActivityResult StoreTurnActivity::begin_chat_activity(std::string_view turn_id,
                                                      std::string_view session_id) {
  return data::store::begin_chat_activity(store_, turn_id, session_id);
}

ActivityResult StoreTurnActivity::transition_chat_activity(
    std::string_view turn_id, std::string_view session_id, activity::ActivityState target,
    std::optional<activity::ActivityFailureCategory> failure_category) {
  return data::store::transition_chat_activity(store_, turn_id, session_id, target, failure_category);
}

ActivityResult StoreTurnActivity::complete_chat_activity_from_persisted_turn(
    std::string_view turn_id, std::string_view session_id) {
  return data::store::complete_chat_activity_from_persisted_turn(store_, turn_id, session_id);
}

}  // namespace vask::turns::commands
