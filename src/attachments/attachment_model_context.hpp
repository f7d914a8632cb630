// An attachment rendered for the content model: a header naming the file, then its extracted text
// cut to a byte limit with a note of what was omitted, or a note that its content is not text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "attachments/attachment_records.hpp"

namespace vask::attachments::contracts {

struct AttachmentModelContext {
  std::string label;   // "attachment-" and the attachment id
  std::string text;    // at most the limit in bytes, cut on a character boundary
  std::string digest;  // lower-case hexadecimal SHA-256 of `text`
};

// Nothing when `limit_bytes` is 0; a limit shorter than the header gives the header cut to it.
std::optional<AttachmentModelContext> model_context(const PersistedAttachment& attachment,
                                                    std::size_t limit_bytes);

}  // namespace vask::attachments::contracts
