#include "attachments/attachment_summary.hpp"

namespace vask::attachments::contracts {

AttachmentSummary attachment_summary(const PersistedAttachment& attachment) {
  const ChatAttachmentRecord& record = attachment.record;
  return {record.attachment_id, record.display_name,   record.media_type, record.kind,
          record.byte_length,   record.content_digest, record.document};
}

foundation::Json attachment_summaries(const std::vector<PersistedAttachment>& attachments) {
  foundation::Json out = foundation::Json::array();
  for (const PersistedAttachment& attachment : attachments) {
    out.push_back(foundation::write_json_value(attachment_summary(attachment)));
  }
  return out;
}

}  // namespace vask::attachments::contracts
