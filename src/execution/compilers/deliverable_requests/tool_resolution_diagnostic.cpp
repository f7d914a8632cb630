#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"

#include "foundation/debug_text.hpp"

namespace vask::execution::compilers {

using foundation::debug_optional;
using foundation::debug_quoted;

std::string ToolResolutionDiagnosticV1::debug_rendering() const {
  return "ToolResolutionDiagnosticV1 { capability_id: " + debug_quoted(capability_id) +
         ", stage: " + debug_quoted(stage) + ", code: " + debug_quoted(code) +
         ", field_path: " + debug_optional(field_path) +
         ", retry_disposition: " + debug_quoted(retry_disposition) +
         ", effect_disposition: " + debug_quoted(effect_disposition) + " }";
}

std::string ToolResolutionDiagnosticV1::text_form() const {
  return "DOCX resolution failed at " + stage + " with " + code;
}

ToolResolutionDiagnosticV1 executive_docx_refusal(std::string_view stage, std::string_view code,
                                                  std::string_view field_path) {
  return ToolResolutionDiagnosticV1{std::string(kExecutiveDocxCapabilityId), std::string(stage),
                                    std::string(code), std::string(field_path), "terminal",
                                    "not_occurred"};
}

}  // namespace vask::execution::compilers
