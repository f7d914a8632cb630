#include "data/chat_records.hpp"

#include "foundation/record_errors.hpp"

namespace vask::data {

foundation::Result<AppendChatMessageRequest> read_append_chat_message_request(
    const foundation::Json& json) {
  auto request = foundation::read_json_value<AppendChatMessageRequest>(json);
  if (!request) return request;
  if (!request->metadata.is_object()) {
    return foundation::record_errors::invalid_type(request->metadata, "a map");
  }
  return request;
}

}  // namespace vask::data
