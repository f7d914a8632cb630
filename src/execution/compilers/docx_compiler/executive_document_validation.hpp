// The limits of a valid executive Word document, checked before anything is written.
#pragma once

#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/office_models/executive_section.hpp"
#include "foundation/error.hpp"

namespace vask::execution::compilers::docx_compiler {

// Checks title, sections and source links in document order and stops at the first violation.
// Errors (code executive_document_invalid): "executive document {label} is invalid",
// "executive document section count is invalid", "executive document heading level must be 1, 2,
// or 3", "executive document section exceeds its content bound", "executive document section has
// no authored content", "executive document table dimensions are invalid", "executive document
// source placement is invalid", "executive document source link is invalid".
foundation::Status validate_executive_document(
    std::string_view title, const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links);

}  // namespace vask::execution::compilers::docx_compiler
