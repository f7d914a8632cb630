#include "turns/submit_request.hpp"

namespace vask::turns {

foundation::Result<SubmitChatTurnRequest> read_submit_chat_turn_request(
    const foundation::Json& json) {
  return foundation::read_json_value<SubmitChatTurnRequest>(json);
}

}  // namespace vask::turns
