// Whether a deliverable holds the structure the user literally asked for: the title, headings in
// order and exact sentences of a Word document; the exact sentences and formulas of a workbook.
// Texts are compared byte for byte. Pure.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"
#include "execution/compilers/office_models/executive_section.hpp"
#include "execution/compilers/office_models/financial_sheet.hpp"

namespace vask::execution::compilers {

// Errors: a "structure_validation" / "document_requested_structure_mismatch" diagnostic whose
// path names the first requirement that failed (formulas, title, headings, exactSentences).
std::expected<void, ToolResolutionDiagnosticV1> validate_requested_office_structure(
    const RequestedOfficeStructureV1& structure, std::string_view title,
    const std::vector<docx_compiler::ExecutiveSection>& sections);

// Errors: "financial workbook requested structure is invalid", "financial workbook exact
// requested sentence did not match", "financial workbook formula request fact is invalid",
// "financial workbook requested percentage is invalid", "financial workbook requested formula
// did not match".
std::expected<void, std::string> validate_requested_xlsx_structure(
    const RequestedOfficeStructureV1& structure, const xlsx_compiler::FinancialSheet& primary,
    const std::vector<xlsx_compiler::FinancialSheet>& additional);

}  // namespace vask::execution::compilers
