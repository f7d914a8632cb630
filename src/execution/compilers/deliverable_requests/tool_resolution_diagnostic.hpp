// Why a deliverable's typed arguments could not be resolved natively. Every text is a fixed
// identifier chosen by the check that refuses; no record carries the message of an inner step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vask::execution::compilers {

struct ToolResolutionDiagnosticV1 {
  std::string capability_id;
  std::string stage;
  std::string code;
  std::optional<std::string> field_path;
  std::string retry_disposition;
  std::string effect_disposition;

  friend bool operator==(const ToolResolutionDiagnosticV1&,
                         const ToolResolutionDiagnosticV1&) = default;

  // `ToolResolutionDiagnosticV1 { capability_id: "…", …, field_path: None, … }`.
  std::string debug_rendering() const;

  // "DOCX resolution failed at {stage} with {code}".
  std::string text_form() const;
};

inline constexpr std::string_view kExecutiveDocxCapabilityId =
    "deliverables.export_executive_docx";

// A refusal of the Word side: terminal, with no effect.
ToolResolutionDiagnosticV1 executive_docx_refusal(std::string_view stage, std::string_view code,
                                                  std::string_view field_path);

}  // namespace vask::execution::compilers
