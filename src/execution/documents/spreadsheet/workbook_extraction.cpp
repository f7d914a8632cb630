#include "execution/documents/spreadsheet/workbook_extraction.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "execution/documents/pdf/table_markdown.hpp"
#include "execution/documents/spreadsheet/xls_sheets.hpp"
#include "execution/documents/spreadsheet/xlsx_sheets.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::spreadsheet {
namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::size_t filled_cells(const std::vector<std::string>& row) {
  return static_cast<std::size_t>(
      std::ranges::count_if(row, [](const std::string& cell) { return !cell.empty(); }));
}

void append_list(std::string& out, std::string_view heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  out += fmt::format("### {}\n\n", heading);
  for (const std::string& line : lines) out += fmt::format("- {}\n", line);
  out += '\n';
}

}  // namespace

SheetExtraction render_workbook(const std::vector<BoundedSheet>& sheets) {
  SheetExtraction out;
  out.markdown = "# Workbook\n\n";
  for (const BoundedSheet& sheet : sheets) {
    out.sheet_names.push_back(sheet.name);
    std::vector<std::vector<std::string>> rows;
    for (const auto& cells : sheet.rows) {
      std::vector<std::string> row;
      row.reserve(std::min(cells.size(), kMaxSheetColumns));
      for (std::size_t i = 0; i < cells.size() && i < kMaxSheetColumns; ++i) {
        row.push_back(bounded_cell(cell_value(cells[i])));
      }
      if (filled_cells(row) > 0) rows.push_back(std::move(row));
    }
    out.markdown += fmt::format("## Sheet: {}\n\n", foundation::trim_white_space(sheet.name));
    if (rows.empty()) {
      out.markdown += "Empty sheet.\n\n";
      continue;
    }
    std::size_t header_row = 0;
    for (std::size_t r = 1; r < std::min<std::size_t>(rows.size(), 5); ++r) {
      if (filled_cells(rows[r]) > filled_cells(rows[header_row])) header_row = r;
    }
    std::size_t width = 0;
    for (std::size_t r = header_row; r < rows.size(); ++r) width = std::max(width, rows[r].size());
    out.column_count = std::max<std::uint64_t>(out.column_count, width);
    SheetTable table = sheet_table(rows, header_row, width);
    out.row_count += table.records.size();

    out.markdown += pdf::table_marker_line(out.tables.size());
    out.markdown += pdf::table_markdown(table.headers, table.records);
    out.markdown += '\n';
    std::vector<std::string> types;
    for (const std::string& header : table.headers) {
      types.push_back(fmt::format("{}: {}", header, column_type(table.records, header)));
    }
    append_list(out.markdown, "Column types", types);
    std::vector<std::string> formulas;
    for (const std::string& formula : sheet.formulas) {
      if (formulas.size() == kMaxSheetFormulas) break;
      if (foundation::trim_white_space(formula).empty()) continue;
      std::string shown = formula;
      std::ranges::replace(shown, '`', '\'');
      formulas.push_back(fmt::format("`{}`", shown));
    }
    append_list(out.markdown, "Formulas", formulas);
    append_list(out.markdown, "Numeric aggregates",
                numeric_aggregates(table.headers, table.records));
    out.tables.push_back(DocumentTable{pdf::table_id(out.tables.size() + 1), sheet.name,
                                       std::nullopt, std::move(table.headers),
                                       std::move(table.records)});
  }
  return out;
}

ExtractionResult<SheetExtraction> extract_workbook(std::string_view bytes,
                                                   const DocumentReaderProgram& reader) {
  ExtractionResult<std::vector<BoundedSheet>> sheets =
      bytes.starts_with(kZipSignature) ? read_xlsx_sheets(bytes)
      : bytes.starts_with(kCompoundFileSignature)
          ? read_xls_sheets(bytes, reader)
          : extraction_failure(DocumentExtractionError::invalid("workbook format is not recognised"));
  if (!sheets) return extraction_failure(std::move(sheets.error()));
  if (sheets->empty()) return extraction_failure(DocumentExtractionError::no_readable_content());
  return render_workbook(*sheets);
}

}  // namespace vask::execution::documents::spreadsheet
