// The requests of the three attachment commands, each read from the command argument "request":
// every key required, unknown and repeated keys refused, the positional array form accepted. The
// identifiers are passed to the store as read; the store refuses malformed ones.
#pragma once

#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::attachments::contracts {

struct ChooseChatAttachmentsRequest {
  std::string operation_id;
  std::string session_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChooseChatAttachmentsRequest;
    return closed_record("ChooseChatAttachmentsRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"));
  }
};

struct ImportChatAttachmentsRequest {
  std::string operation_id;
  std::string session_id;
  std::vector<std::string> paths;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ImportChatAttachmentsRequest;
    return closed_record("ImportChatAttachmentsRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"), required(&T::paths, "paths"));
  }
};

struct RemoveChatAttachmentRequest {
  std::string attachment_id;
  std::string session_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RemoveChatAttachmentRequest;
    return closed_record("RemoveChatAttachmentRequest",
                         required(&T::attachment_id, "attachmentId"),
                         required(&T::session_id, "sessionId"));
  }
};

}  // namespace vask::attachments::contracts
