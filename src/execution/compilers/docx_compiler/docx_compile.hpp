// The Word writer of the executive document: checks the content, lays it out in the document's
// fixed design (Aptos, title and heading styles, bullets, callout boxes, striped tables, page
// breaks, a line of source links under a section), stamps the provenance properties and returns
// the bytes of a stored .docx package. Equal content gives equal bytes. Pure: writes no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/office_models/executive_section.hpp"
#include "foundation/error.hpp"

namespace vask::execution::compilers::docx_compiler {

inline constexpr std::string_view kDocxPackageInvalid = "docx_package_invalid";

struct CompiledWordDocument {
  std::string bytes;
  std::uint32_t page_break_count = 0;  // sections after the first that start a new page
};

// Errors: those of validate_executive_document; "DOCX package creation failed: {}", "DOCX
// provenance metadata part missing", "DOCX metadata is not UTF-8", "DOCX provenance metadata shape
// is invalid" (code docx_package_invalid); the package reader's, writer's and artifact check's
// errors unchanged.
foundation::Result<CompiledWordDocument> compile(
    std::string_view title, const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links);

}  // namespace vask::execution::compilers::docx_compiler
