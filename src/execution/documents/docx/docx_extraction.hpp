// Word documents (.docx) to Markdown: the package through the bounded ZIP reader, active content
// refused, then the body part word/document.xml read as a stream of element events into
// headings, paragraphs, bullets, bold and italic runs, and tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/document_metadata.hpp"

namespace vask::execution::documents::docx {

struct DocxExtraction {
  std::string markdown;  // "# Document", then the body
  std::vector<DocumentTable> tables;
  std::uint64_t column_count = 0;  // the largest header count of the tables
  std::uint64_t row_count = 0;     // records over all tables
};

// Errors: invalid with the package reader's message; unsupported_active_content for macro,
// ActiveX, embedded-object or custom-UI parts; invalid "DOCX document.xml is missing"; and
// parse_document_xml's.
ExtractionResult<DocxExtraction> extract(std::string_view package);

// The body part's Markdown. No document type is processed: a reference other than the five
// predefined entities and character references is refused.
// Errors: invalid "DOCX document.xml is malformed", "DOCX text holds an unknown entity
// reference", "DOCX text is not valid UTF-8".
ExtractionResult<DocxExtraction> parse_document_xml(std::string_view xml);

}  // namespace vask::execution::documents::docx
