// The last check of a generated Office file: its package unpacks within the ZIP bounds and holds
// the parts that every reader of the format needs, with the expected root element.
#pragma once

#include <string_view>

#include "foundation/error.hpp"

namespace vask::a6_tools::office {

inline constexpr std::string_view kOfficeArtifactInvalid = "office_artifact_invalid";
inline constexpr std::string_view kOfficeArtifactCheckUnavailable =
    "office_artifact_check_unavailable";

// Checks `bytes` as a file of `format` ("docx" or "xlsx"). Pure.
// Errors: the package reader's errors unchanged; "office package is missing {part}", "office
// package XML is not UTF-8", "office package XML root is invalid" (code office_artifact_invalid);
// "unsupported office artifact format" for any other kind, except "pptx" and "pdf", whose checks
// are not built yet (code office_artifact_check_unavailable).
foundation::Status verify(std::string_view format, std::string_view bytes);

}  // namespace vask::a6_tools::office
