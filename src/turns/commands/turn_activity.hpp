// The turn's activity record as the turn commands keep it in step with the turn: begun as
// queued, moved to routing, then to failed, or to verifying and completed once the committed
// turn's evidence verifies. The conversation store keeps these records in the encrypted
// database; this is the part of it the turn commands call.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "activity/contracts.hpp"
#include "data/native_data_error.hpp"

namespace vask::turns::commands {

using ActivityResult = std::expected<activity::ActivityRecord, data::NativeDataError>;

class TurnActivityStore {
 public:
  virtual ~TurnActivityStore() = default;

  // Creates the turn's record in state queued, or reads the one that exists for the turn id.
  // Errors include activity_identity_conflict (bound to another session) and
  // activity_evidence_conflict (a completed record no longer matches its evidence).
  virtual ActivityResult begin_chat_activity(std::string_view turn_id,
                                             std::string_view session_id) = 0;

  // Moves the record along a legal transition; a failure carries exactly one category.
  virtual ActivityResult transition_chat_activity(
      std::string_view turn_id, std::string_view session_id, activity::ActivityState target,
      std::optional<activity::ActivityFailureCategory> failure_category) = 0;

  // Verifies the committed turn's persisted evidence and completes a verifying record.
  virtual ActivityResult complete_chat_activity_from_persisted_turn(
      std::string_view turn_id, std::string_view session_id) = 0;
};

}  // namespace vask::turns::commands
