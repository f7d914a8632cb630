// The turn commands' activity records kept in the encrypted store: the conversation store's
// activity operations behind the interface the commands call.
#pragma once

#include "data/store/data_store.hpp"
#include "turns/commands/turn_activity.hpp"

namespace vask::turns::commands {

class StoreTurnActivity final : public TurnActivityStore {
 public:
  explicit StoreTurnActivity(data::store::DataStore store) : store_(std::move(store)) {}

  ActivityResult begin_chat_activity(std::string_view turn_id, std::string_view session_id) override;
  ActivityResult transition_chat_activity(
      std::string_view turn_id, std::string_view session_id, activity::ActivityState target,
      std::optional<activity::ActivityFailureCategory> failure_category) override;
  ActivityResult complete_chat_activity_from_persisted_turn(std::string_view turn_id,
                                                            std::string_view session_id) override;

 private:
  data::store::DataStore store_;
};

}  // namespace vask::turns::commands
