#include "turns/commands/queued_turn_event.hpp"

#include "foundation/record.hpp"

namespace vask::turns::commands {

foundation::Json queued_turn_finished_payload(
    const SubmitChatTurnRequest& queued,
    const std::expected<ChatTurnResult, ChatTurnError>& outcome) {
  foundation::Json payload = foundation::Json::object();
  payload["schemaVersion"] = 1;
  if (outcome) {
    payload["status"] = "completed";
    payload["sessionId"] = outcome->user_message.session_id;
    payload["turnId"] = outcome->turn_id;
    payload["result"] = to_json_value(*outcome);
    return payload;
  }
  payload["status"] = "failed";
  payload["sessionId"] = queued.session_id;
  payload["turnId"] = queued.turn_id;
  payload["prompt"] = queued.prompt;
  payload["explicitTagBinding"] = foundation::write_json_value(queued.explicit_tag_binding);
  payload["error"] = to_json_value(outcome.error());
  return payload;
}

}  // namespace vask::turns::commands
