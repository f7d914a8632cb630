#include "turns/submit_request.hpp"

#include "turns/foreign_records.hpp"

namespace vask::turns {

foundation::Result<SubmitChatTurnRequest> read_submit_chat_turn_request(
    const foundation::Json& json) {
  auto request = foundation::read_json_value<SubmitChatTurnRequest>(json);
  if (!request) return request;
  foundation::Status binding =
      require_record_shape(request->explicit_tag_binding, "ExplicitTagBindingV1");
  if (!binding) return std::unexpected(std::move(binding.error()));
  return request;
}

}  // namespace vask::turns
