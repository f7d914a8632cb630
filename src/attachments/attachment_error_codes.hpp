// The codes of AttachmentProductError that staging and the attachment commands raise themselves;
// store errors keep the store's codes.
#pragma once

#include <string_view>

namespace vask::attachments::contracts {

inline constexpr std::string_view kAttachmentSourceUnavailable = "attachment_source_unavailable";
inline constexpr std::string_view kAttachmentNotFile = "attachment_not_file";
inline constexpr std::string_view kAttachmentSizeUnsupported = "attachment_size_unsupported";
inline constexpr std::string_view kAttachmentReadFailed = "attachment_read_failed";
inline constexpr std::string_view kAttachmentSourceChanged = "attachment_source_changed";
inline constexpr std::string_view kAttachmentNameInvalid = "attachment_name_invalid";
inline constexpr std::string_view kAttachmentDocumentUnsupported =
    "attachment_document_unsupported";
inline constexpr std::string_view kAttachmentDocumentParseFailed =
    "attachment_document_parse_failed";
inline constexpr std::string_view kAttachmentDocumentActiveContent =
    "attachment_document_active_content";
inline constexpr std::string_view kAttachmentStagingFailed = "attachment_staging_failed";
inline constexpr std::string_view kAttachmentCountLimitExceeded =
    "attachment_count_limit_exceeded";
inline constexpr std::string_view kAttachmentPickerFailed = "attachment_picker_failed";
inline constexpr std::string_view kAttachmentPickerPathInvalid = "attachment_picker_path_invalid";
inline constexpr std::string_view kAttachmentDropPathInvalid = "attachment_drop_path_invalid";
inline constexpr std::string_view kAttachmentAggregateLimitExceeded =
    "attachment_aggregate_limit_exceeded";

}  // namespace vask::attachments::contracts
