#include "attachments/commands/data_error.hpp"

namespace vask::attachments::commands {

contracts::AttachmentProductError data_error(const data::NativeDataError& error) {
  return contracts::AttachmentProductError::make(error.code, false, error.diagnostic);
}

}  // namespace vask::attachments::commands
