// A store error as the attachment commands answer it: the same code and diagnostic, never
// retryable (the entity and field are dropped).
#pragma once

#include "attachments/attachment_product_error.hpp"
#include "data/native_data_error.hpp"

namespace vask::attachments::commands {

contracts::AttachmentProductError data_error(const data::NativeDataError& error);

}  // namespace vask::attachments::commands
