// The short form of an attachment kept with the user's chat message of the turn that sent it:
// what the page lists under the message. Unlike the record, "document" is always written (null
// for a file that was not extracted as a document).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::attachments::contracts {

struct AttachmentSummary {
  std::string attachment_id;
  std::string display_name;
  std::string media_type;
  AttachmentKind kind = AttachmentKind::file;
  std::uint64_t byte_length = 0;
  std::string content_digest;
  std::optional<execution::documents::DocumentAttachmentSummary> document;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AttachmentSummary;
    return closed_record("AttachmentSummary", required(&T::attachment_id, "attachmentId"),
                         required(&T::display_name, "displayName"),
                         required(&T::media_type, "mediaType"), required(&T::kind, "kind"),
                         required(&T::byte_length, "byteLength"),
                         required(&T::content_digest, "contentDigest"),
                         optional(&T::document, "document"));
  }
};

AttachmentSummary attachment_summary(const PersistedAttachment& attachment);

// The summaries of `attachments` as a JSON array, in the order given.
foundation::Json attachment_summaries(const std::vector<PersistedAttachment>& attachments);

}  // namespace vask::attachments::contracts
