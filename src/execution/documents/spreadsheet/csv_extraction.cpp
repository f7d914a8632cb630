#include "execution/documents/spreadsheet/csv_extraction.hpp"

#include <fmt/format.h>

#include "execution/documents/pdf/table_markdown.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

// One record being read: its kept cells and whether any of its cells (kept or not) has text.
struct RecordInProgress {
  std::vector<std::string> cells;
  std::size_t cell_count = 0;
  bool has_text = false;

  void add(std::string_view field) {
    std::string cell = bounded_cell(field);
    if (!cell.empty()) has_text = true;
    ++cell_count;
    if (cells.size() < kMaxSheetColumns) cells.push_back(std::move(cell));
  }
};

// A field that keeps its first 4,096 characters and counts what it drops.
struct BoundedField {
  std::string text;
  std::size_t characters = 0;
  bool full = false;

  void append(char byte) {
    const bool starts_character = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    if (starts_character) {
      if (characters == kMaxCellCharacters) full = true;
      if (!full) ++characters;
    }
    if (!full) text += byte;
  }
  void clear() {
    text.clear();
    characters = 0;
    full = false;
  }
};

}  // namespace

ExtractionResult<SheetExtraction> extract_csv(std::string_view bytes,
                                              const std::optional<std::string>& sheet_name) {
  if (!foundation::is_valid_utf8(bytes)) {
    return extraction_failure(DocumentExtractionError::invalid("CSV must be UTF-8"));
  }
  std::vector<std::vector<std::string>> records;
  std::size_t widest = 0;
  RecordInProgress record;
  BoundedField field;
  bool quoted = false;
  bool stopped = false;
  // Quote, comma and line feed are ASCII, so walking bytes is walking characters here.
  for (std::size_t i = 0; i < bytes.size() && !stopped; ++i) {
    const char c = bytes[i];
    if (c == '"') {
      if (quoted && i + 1 < bytes.size() && bytes[i + 1] == '"') {
        field.append('"');
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      record.add(field.text);
      field.clear();
    } else if (c == '\n' && !quoted) {
      std::string_view text = field.text;
      while (text.ends_with('\r')) text.remove_suffix(1);
      record.add(text);
      field.clear();
      if (record.has_text) {
        widest = std::max(widest, record.cell_count);
        records.push_back(std::move(record.cells));
        stopped = records.size() == kMaxCsvRecordsRead;
      }
      record = RecordInProgress{};
    } else {
      field.append(c);
    }
  }
  if (!stopped) {
    if (quoted) {
      return extraction_failure(
          DocumentExtractionError::invalid("CSV has an unterminated quoted field"));
    }
    if (!field.text.empty() || record.cell_count > 0) {
      record.add(field.text);
      widest = std::max(widest, record.cell_count);
      records.push_back(std::move(record.cells));
    }
  }
  if (records.empty()) return extraction_failure(DocumentExtractionError::no_readable_content());

  const std::string name =
      sheet_name && !foundation::trim_white_space(*sheet_name).empty() ? *sheet_name : "CSV";
  const std::size_t width = std::min(widest, kMaxSheetColumns);
  if (records.size() > kMaxCsvTableRecords + 1) records.resize(kMaxCsvTableRecords + 1);
  SheetTable table = sheet_table(records, 0, width);

  SheetExtraction out;
  out.markdown = fmt::format("# CSV\n\n## Sheet: {}\n\n{}{}\n### Column types\n\n", name,
                             pdf::table_marker_line(0),
                             pdf::table_markdown(table.headers, table.records));
  for (std::size_t i = 0; i < table.headers.size(); ++i) {
    if (i > 0) out.markdown += '\n';
    out.markdown += fmt::format("- {}: {}", table.headers[i],
                                column_type(table.records, table.headers[i]));
  }
  const std::vector<std::string> aggregates = numeric_aggregates(table.headers, table.records);
  if (!aggregates.empty()) {
    out.markdown += "\n### Numeric aggregates\n\n";
    for (std::size_t i = 0; i < aggregates.size(); ++i) {
      if (i > 0) out.markdown += '\n';
      out.markdown += "- " + aggregates[i];
    }
  }
  out.column_count = width;
  out.row_count = table.records.size();
  out.tables.push_back(DocumentTable{pdf::table_id(1), name, std::nullopt, table.headers,
                                     std::move(table.records)});
  out.sheet_names.push_back(name);
  return out;
}

}  // namespace vask::execution::documents::spreadsheet
