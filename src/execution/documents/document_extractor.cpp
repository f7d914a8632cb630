#include "execution/documents/document_extractor.hpp"

#include <algorithm>
#include <optional>

#include "execution/documents/ascii_text.hpp"
#include "execution/documents/docx/docx_extraction.hpp"
#include "execution/documents/indexer/section_index.hpp"
#include "execution/documents/pdf/pdf_extraction.hpp"
#include "execution/documents/spreadsheet/csv_extraction.hpp"
#include "execution/documents/spreadsheet/workbook_extraction.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents {
namespace {

struct PathParts {
  std::optional<std::string_view> extension;
  std::string_view stem;
};

PathParts path_parts(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::nullopt, name};
  return {name.substr(dot + 1), name.substr(0, dot)};
}

std::optional<std::string> supported_extension(std::string_view path) {
  const PathParts parts = path_parts(path);
  if (!parts.extension || parts.extension->empty() || !foundation::is_valid_utf8(*parts.extension)) {
    return std::nullopt;
  }
  std::string extension = ascii_lower(*parts.extension);
  constexpr std::string_view kSupported[] = {"md",  "txt", "markdown", "pdf",
                                             "csv", "xls", "xlsx",     "docx"};
  if (std::ranges::find(kSupported, extension) == std::end(kSupported)) return std::nullopt;
  return extension;
}

// What a format extractor hands to the common tail.
struct FormatOutput {
  DocumentFormat format = DocumentFormat::text;
  std::string markdown;
  std::vector<DocumentTable> tables;
  std::vector<std::string> sheet_names;
  std::optional<std::uint64_t> page_count;
  std::uint64_t column_count = 0;
  std::uint64_t row_count = 0;
};

std::uint64_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  const auto breaks = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  return text.back() == '\n' ? breaks : breaks + 1;
}

ExtractionResult<FormatOutput> text_output(std::string_view bytes, DocumentFormat format) {
  if (!foundation::is_valid_utf8(bytes)) {
    return extraction_failure(DocumentExtractionError::invalid("text must be valid UTF-8"));
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  FormatOutput out;
  out.format = format;
  out.markdown = std::string(bytes);
  out.row_count = line_count(bytes);
  return out;
}

ExtractionResult<FormatOutput> format_output(const std::string& extension, std::string_view stem,
                                             std::string_view bytes,
                                             const DocumentReaderProgram& reader) {
  if (extension == "md" || extension == "markdown") {
    return text_output(bytes, DocumentFormat::markdown);
  }
  if (extension == "txt") return text_output(bytes, DocumentFormat::text);
  FormatOutput out;
  if (extension == "pdf") {
    auto pdf = pdf::extract(bytes, reader);
    if (!pdf) return extraction_failure(std::move(pdf.error()));
    out.format = DocumentFormat::pdf;
    out.markdown = std::move(pdf->markdown);
    out.tables = std::move(pdf->tables);
    out.page_count = pdf->page_count;
    return out;
  }
  if (extension == "docx") {
    auto docx = docx::extract(bytes);
    if (!docx) return extraction_failure(std::move(docx.error()));
    out.format = DocumentFormat::docx;
    out.markdown = std::move(docx->markdown);
    out.tables = std::move(docx->tables);
    out.column_count = docx->column_count;
    out.row_count = docx->row_count;
    return out;
  }
  spreadsheet::SheetExtraction sheets;
  if (extension == "csv") {
    std::optional<std::string> sheet_name;
    if (foundation::is_valid_utf8(stem)) sheet_name = std::string(stem);
    auto csv = spreadsheet::extract_csv(bytes, sheet_name);
    if (!csv) return extraction_failure(std::move(csv.error()));
    sheets = std::move(*csv);
    out.format = DocumentFormat::csv;
  } else {
    auto workbook = spreadsheet::extract_workbook(bytes, reader);
    if (!workbook) return extraction_failure(std::move(workbook.error()));
    sheets = std::move(*workbook);
    out.format = extension == "xlsx" ? DocumentFormat::xlsx : DocumentFormat::xls;
  }
  out.markdown = std::move(sheets.markdown);
  out.tables = std::move(sheets.tables);
  out.sheet_names = std::move(sheets.sheet_names);
  out.column_count = sheets.column_count;
  out.row_count = sheets.row_count;
  return out;
}

}  // namespace

bool is_supported_document_path(std::string_view path) {
  return supported_extension(path).has_value();
}

ExtractionResult<ExtractedDocument> DocumentExtractor::extract_bytes(std::string_view path,
                                                                     std::string_view bytes) {
  return extract_bytes(path, bytes, default_document_reader());
}

ExtractionResult<ExtractedDocument> DocumentExtractor::extract_bytes(
    std::string_view path, std::string_view bytes, const DocumentReaderProgram& reader) {
  const std::optional<std::string> extension = supported_extension(path);
  if (!extension) return extraction_failure(DocumentExtractionError::unsupported_format());
  auto output = format_output(*extension, path_parts(path).stem, bytes, reader);
  if (!output) return extraction_failure(std::move(output.error()));

  const std::string_view trimmed = foundation::trim_white_space(output->markdown);
  if (trimmed.empty()) return extraction_failure(DocumentExtractionError::no_readable_content());
  indexer::IndexedMarkdown built = indexer::build(std::string(trimmed));

  ExtractedDocument document;
  document.markdown =
      std::string(foundation::cut_to_byte_limit(built.markdown, kMaxExtractedMarkdownBytes));
  DocumentMetadata& metadata = document.metadata;
  metadata.sections = indexer::index(document.markdown);
  metadata.tables = std::move(output->tables);
  DocumentAttachmentSummary& summary = metadata.summary;
  summary.format = output->format;
  summary.page_count = output->page_count;
  if (!output->sheet_names.empty()) summary.sheet_count = output->sheet_names.size();
  summary.sheet_names = std::move(output->sheet_names);
  summary.table_count = metadata.tables.size();
  summary.column_count = output->column_count;
  summary.row_count = output->row_count;
  summary.section_count = metadata.sections.size();
  summary.token_estimate = built.token_estimate;
  summary.indexed = built.indexed;

  const std::string metadata_json =
      foundation::write_compact_json(foundation::write_json_value(metadata));
  if (metadata_json.size() > kMaxMetadataJsonBytes) {
    return extraction_failure(
        DocumentExtractionError::invalid("document metadata exceeds the stored size bound"));
  }
  return document;
}

}  // namespace vask::execution::documents
