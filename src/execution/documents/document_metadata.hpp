// The metadata of an extracted document: its summary counts, its section index over the extracted
// Markdown and its tables. Stored as JSON with chat attachments and project documents, so the key
// names, their order and their types are a stored format. Readers ignore keys they do not know;
// every key is required except the page numbers, `pageCount` and `sheetCount` (absent reads as
// null). Writers write every key, null included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::documents {

enum class DocumentFormat { pdf, xlsx, xls, docx, csv, markdown, text };

constexpr auto enum_texts(DocumentFormat) {
  using enum DocumentFormat;
  return std::to_array<foundation::EnumText<DocumentFormat>>({{pdf, "pdf"},
                                                              {xlsx, "xlsx"},
                                                              {xls, "xls"},
                                                              {docx, "docx"},
                                                              {csv, "csv"},
                                                              {markdown, "markdown"},
                                                              {text, "text"}});
}

// One table of a document. `records` holds one object per data row, mapping each header to that
// row's cell text; the objects are kept as read.
struct DocumentTable {
  std::string table_id;
  std::string title;
  std::optional<std::uint64_t> page_number;
  std::vector<std::string> headers;
  std::vector<foundation::Json> records;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentTable;
    return open_record("DocumentTable", required(&T::table_id, "tableId"),
                       required(&T::title, "title"), optional(&T::page_number, "pageNumber"),
                       required(&T::headers, "headers"), required(&T::records, "records"));
  }
};

// One section of the extracted Markdown: its heading and its byte range.
struct SectionIndexEntry {
  std::string section_id;
  std::string title;
  std::uint8_t level = 0;
  std::optional<std::uint64_t> page_number;
  std::vector<std::uint64_t> table_indices;
  std::uint64_t start_utf8 = 0;
  std::uint64_t end_utf8 = 0;
  std::string content_digest;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SectionIndexEntry;
    return open_record("SectionIndexEntry", required(&T::section_id, "sectionId"),
                       required(&T::title, "title"), required(&T::level, "level"),
                       optional(&T::page_number, "pageNumber"),
                       required(&T::table_indices, "tableIndices"),
                       required(&T::start_utf8, "startUtf8"), required(&T::end_utf8, "endUtf8"),
                       required(&T::content_digest, "contentDigest"));
  }
};

// The counts shown to the user and given to the models.
struct DocumentAttachmentSummary {
  DocumentFormat format = DocumentFormat::pdf;
  std::optional<std::uint64_t> page_count;
  std::optional<std::uint64_t> sheet_count;
  std::vector<std::string> sheet_names;
  std::uint64_t table_count = 0;
  std::uint64_t column_count = 0;
  std::uint64_t row_count = 0;
  std::uint64_t section_count = 0;
  std::uint64_t token_estimate = 0;
  bool indexed = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentAttachmentSummary;
    return open_record("DocumentAttachmentSummary", required(&T::format, "format"),
                       optional(&T::page_count, "pageCount"),
                       optional(&T::sheet_count, "sheetCount"),
                       required(&T::sheet_names, "sheetNames"),
                       required(&T::table_count, "tableCount"),
                       required(&T::column_count, "columnCount"),
                       required(&T::row_count, "rowCount"),
                       required(&T::section_count, "sectionCount"),
                       required(&T::token_estimate, "tokenEstimate"),
                       required(&T::indexed, "indexed"));
  }
};

struct DocumentMetadata {
  DocumentAttachmentSummary summary;
  std::vector<SectionIndexEntry> sections;
  std::vector<DocumentTable> tables;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentMetadata;
    return open_record("DocumentMetadata", required(&T::summary, "summary"),
                       required(&T::sections, "sections"), required(&T::tables, "tables"));
  }
};

}  // namespace vask::execution::documents
