// How a turn starts before anything runs: the capabilities chosen for it and what the content
// model already wrote. Until the content model's capability selection is part of this build, a
// turn starts with no capability and no model call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

struct ModelTurnStart {
  std::optional<foundation::Json> planning_receipt;  // absent when no model was asked
  std::vector<std::string> selected_capability_ids;
  std::optional<std::string> requested_filename;
};

// The start of an untagged turn: the capability catalog the selection model would choose from is
// not complete in this build, so the turn starts empty, without a model call.
ModelTurnStart native_turn_start(const SubmitChatTurnRequest& request);

}  // namespace vask::turns::pipeline
