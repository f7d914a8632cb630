// Whether a source-backed Word document honours its evidence contract: distinct, complete
// sources; cited identities that name sources; every required claim backed by a cited source that
// lists it; exactly one source-link section linking each cited source as recorded; limitations
// and the as-of statement disclosed in the text. Identities are compared byte for byte. Pure.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/document_evidence_contract.hpp"
#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"
#include "execution/compilers/office_models/executive_section.hpp"

namespace vask::execution::compilers {

// Errors: one "evidence_validation" diagnostic with the code and path of the first rule that
// failed.
std::expected<void, ToolResolutionDiagnosticV1> validate_document_evidence_contract(
    const DocumentEvidenceContractV1& contract, std::string_view title,
    const std::vector<docx_compiler::ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links);

}  // namespace vask::execution::compilers
