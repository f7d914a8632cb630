// From a file's bytes to bounded Markdown and its metadata. The extension chooses the extractor
// (PDF, Word, workbook, CSV, Markdown, text); the section indexer adds the section list (and a
// navigation list ahead of long texts); the Markdown is cut to 256 KiB. Pure computation on bytes
// in memory, except that PDF and .xls files are read by the separate reader program, so that a
// hostile file cannot end this process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "execution/documents/document_extraction_error.hpp"
#include "execution/documents/document_metadata.hpp"
#include "execution/documents/reader/document_reader_client.hpp"

namespace vask::execution::documents {

inline constexpr std::size_t kMaxExtractedMarkdownBytes = 262144;
// Metadata larger than this (as compact JSON) is refused, so that no stored document can outgrow
// what the store's readers accept.
inline constexpr std::size_t kMaxMetadataJsonBytes = 2 * 1024 * 1024;

struct ExtractedDocument {
  std::string markdown;  // at most kMaxExtractedMarkdownBytes, valid UTF-8
  DocumentMetadata metadata;
};

// Whether the final component of `path` has one of the extensions md, txt, markdown, pdf, csv,
// xls, xlsx, docx (ASCII case ignored). A hidden name such as ".md" has no extension.
bool is_supported_document_path(std::string_view path);

class DocumentExtractor {
 public:
  // Extracts `bytes`, the whole file named `path` (only its extension and, for CSV, its stem are
  // used). PDF and .xls files go to the reader program beside the running program.
  // Errors: every DocumentExtractionError; `invalid` "document metadata exceeds the stored size
  // bound" when the metadata's compact JSON passes kMaxMetadataJsonBytes.
  static ExtractionResult<ExtractedDocument> extract_bytes(std::string_view path,
                                                           std::string_view bytes);

  // The same with the reader program given (tests point it at misbehaving programs).
  static ExtractionResult<ExtractedDocument> extract_bytes(std::string_view path,
                                                           std::string_view bytes,
                                                           const DocumentReaderProgram& reader);
};

}  // namespace vask::execution::documents
