// PDF page texts (from the reader program) rebuilt as Markdown: a "## Page {n}" heading per page,
// a paragraph per line, headings guessed from short "Section"/"Article" or capitalised lines, and
// tables from runs of lines whose columns are split by tabs or runs of spaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/document_metadata.hpp"
#include "execution/documents/reader/document_reader_client.hpp"

namespace vask::execution::documents::pdf {

inline constexpr std::size_t kMaxPdfTableRows = 51;

struct PdfExtraction {
  std::string markdown;
  std::vector<DocumentTable> tables;
  std::uint64_t page_count = 0;
};

// Markdown and tables of `page_texts` (in page order) for a document of `page_count` pages.
PdfExtraction rebuild_pdf_markdown(const std::vector<std::string>& page_texts,
                                   std::uint64_t page_count);

// Errors: the reader's (`invalid`); no_readable_content when the document has no pages.
ExtractionResult<PdfExtraction> extract(std::string_view bytes, const DocumentReaderProgram& reader);

}  // namespace vask::execution::documents::pdf
