// The error of every attachment command and of staging a file: a stable snake_case code, whether
// the same request may succeed when tried again, and an English sentence. Its JSON object is what
// the web interface receives when an attachment command is rejected.
#pragma once

#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace vask::attachments::contracts {

struct AttachmentProductError {
  std::string code;
  bool retryable = false;
  std::string diagnostic;

  static AttachmentProductError make(std::string_view code, bool retryable,
                                     std::string diagnostic) {
    return {std::string(code), retryable, std::move(diagnostic)};
  }

  friend bool operator==(const AttachmentProductError&, const AttachmentProductError&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AttachmentProductError;
    return closed_record("AttachmentProductError", required(&T::code, "code"),
                         required(&T::retryable, "retryable"),
                         required(&T::diagnostic, "diagnostic"));
  }
};

}  // namespace vask::attachments::contracts
