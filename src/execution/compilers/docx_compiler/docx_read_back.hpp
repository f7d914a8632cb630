// The read-back check of a written Word package: every text, source link and page break of the
// executive document it was compiled from is in the package, found as the writer writes it.
// The check searches the document and relationship parts as text; it does not parse them.
#pragma once

#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/office_models/executive_section.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::execution::compilers::docx_compiler {

inline constexpr std::string_view kCompiledDocxMismatch = "compiled_docx_mismatch";

// The texts a written document must show, in document order: the title, then per section its
// heading (when not blank), paragraphs, callout, bullets, table headers and cells. Views into the
// arguments.
std::vector<std::string_view> document_texts(std::string_view title,
                                             const std::vector<ExecutiveSection>& sections);

// The content digest: SHA-256 (lower-case hex) of the compact JSON text of
// [title, sections, source links], records in their written JSON form.
std::string executive_document_digest(std::string_view title,
                                      const std::vector<ExecutiveSection>& sections,
                                      const std::vector<DocumentSectionSourceLinksV2>& links);

// Returns the evidence {contentDigest, sectionCount, tableCount, sourceLinkCount,
// sourceSectionCount, sourceLinksMatched, pageBreakCount, contentMatched}. Pure.
// Errors: the package reader's unchanged; "compiled DOCX content is missing", "compiled DOCX
// content is not UTF-8", "compiled DOCX semantic content did not match", "compiled DOCX
// relationships are missing", "compiled DOCX relationships are not UTF-8", "compiled DOCX source
// link did not match", "compiled DOCX external hyperlink relationship is missing", "compiled DOCX
// page-break structure did not match" (code compiled_docx_mismatch).
foundation::Result<foundation::Json> verify_document_semantics(
    std::string_view bytes, std::string_view title, const std::vector<ExecutiveSection>& sections,
    const std::vector<DocumentSectionSourceLinksV2>& source_links);

}  // namespace vask::execution::compilers::docx_compiler
