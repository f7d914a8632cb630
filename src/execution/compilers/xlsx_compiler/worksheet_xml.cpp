#include "execution/compilers/xlsx_compiler/worksheet_xml.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "execution/compilers/xlsx_compiler/cell_text.hpp"
#include "execution/compilers/xlsx_compiler/spreadsheet_reader.hpp"
#include "execution/compilers/xlsx_compiler/xlsx_package_parts.hpp"
#include "foundation/unicode_text.hpp"
#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

constexpr std::size_t kMinWidth = 10;
constexpr std::size_t kMaxWidth = 36;
constexpr std::size_t kWidthPadding = 2;
// Row heights of 32 and 45 pixels, in points.
constexpr std::string_view kHeaderRowHeight = "24";
constexpr std::string_view kNoteRowHeight = "33.75";

FinancialColumnFormat column_format(const FinancialHeader& header) {
  return header.plain ? FinancialColumnFormat::Text : header.format;
}

void append_reference(std::string& out, std::size_t column, std::size_t row) {
  out += excel_column_name(column);
  out += std::to_string(row);
}

void append_cell_open(std::string& out, std::size_t column, std::size_t row, CellStyle style) {
  out += "<c r=\"";
  append_reference(out, column, row);
  out += "\" s=\"";
  out += std::to_string(static_cast<std::uint32_t>(style));
  out += '"';
}

void append_text_cell(std::string& out, std::size_t column, std::size_t row, CellStyle style,
                      std::string_view text) {
  append_cell_open(out, column, row, style);
  out += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
  foundation::append_xml_escaped(out, encode_cell_text(text));
  out += "</t></is></c>";
}

void append_value_cell(std::string& out, std::size_t column, std::size_t row, CellStyle style,
                       const FinancialCell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell.value)) {
    append_text_cell(out, column, row, style, *text);
    return;
  }
  append_cell_open(out, column, row, style);
  if (const auto* number = std::get_if<double>(&cell.value)) {
    out += "><v>";
    out += shortest_number_text(*number);
    out += "</v></c>";
  } else if (const auto* flag = std::get_if<bool>(&cell.value)) {
    out += *flag ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
  } else {
    out += "/>";
  }
}

std::size_t display_length(const FinancialCell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell.value)) {
    return foundation::count_scalar_values(*text);
  }
  if (const auto* number = std::get_if<double>(&cell.value)) {
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, *number, std::chars_format::fixed, 2);
    return static_cast<std::size_t>(written.ptr - buffer);
  }
  if (std::holds_alternative<bool>(cell.value)) return 5;
  return 0;
}

std::string row_open(std::size_t row, std::string_view height = {}) {
  std::string out = "<row r=\"" + std::to_string(row) + "\"";
  if (!height.empty()) out += " ht=\"" + std::string(height) + "\" customHeight=\"1\"";
  return out + ">";
}

// A generous estimate of the worksheet's length, so that a sheet of several MiB is not copied again
// at each doubling while it is written (a longer one still grows as usual).
std::size_t estimated_length(const FinancialSheet& sheet,
                             const std::vector<ResolvedFormulaCell>& cells) {
  constexpr std::size_t kCellMarkup = 64;
  std::size_t length =
      1024 + (sheet.rows.size() + sheet.formulas.size() + 2) * sheet.headers.size() * kCellMarkup;
  for (const auto& row : sheet.rows) {
    for (const FinancialCell& cell : row) {
      if (const auto* text = std::get_if<std::string>(&cell.value)) length += text->size();
    }
  }
  for (const ResolvedFormulaCell& cell : cells) length += cell.expression.size();
  return length;
}

}  // namespace

std::vector<std::size_t> column_widths(const FinancialSheet& sheet) {
  std::vector<std::size_t> widths;
  for (const FinancialHeader& header : sheet.headers) {
    widths.push_back(std::clamp(foundation::count_scalar_values(header.label), kMinWidth, kMaxWidth));
  }
  for (const auto& row : sheet.rows) {
    for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column) {
      widths[column] =
          std::max(widths[column], std::clamp(display_length(row[column]), kMinWidth, kMaxWidth));
    }
  }
  return widths;
}

std::string worksheet_xml(const FinancialSheet& sheet, const std::vector<ResolvedFormulaCell>& cells) {
  const std::size_t headers = sheet.headers.size();
  const std::size_t data_rows = sheet.rows.size();
  std::string out;
  out.reserve(estimated_length(sheet, cells));
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
      "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView>"
      "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols>";
  const std::vector<std::size_t> widths = column_widths(sheet);
  for (std::size_t column = 0; column < headers; ++column) {
    const std::string number = std::to_string(column + 1);
    out += "<col min=\"" + number + "\" max=\"" + number + "\" width=\"" +
           std::to_string(widths[column] + kWidthPadding) + "\" customWidth=\"1\"/>";
  }
  out += "</cols><sheetData>" + row_open(1, kHeaderRowHeight);
  for (std::size_t column = 0; column < headers; ++column) {
    append_text_cell(out, column, 1, CellStyle::Header, sheet.headers[column].label);
  }
  out += "</row>";
  const FinancialCell empty{std::monostate{}};
  for (std::size_t row = 0; row < data_rows; ++row) {
    out += row_open(row + 2);
    for (std::size_t column = 0; column < headers; ++column) {
      const FinancialCell& cell = column < sheet.rows[row].size() ? sheet.rows[row][column] : empty;
      append_value_cell(out, column, row + 2, data_style(column_format(sheet.headers[column])), cell);
    }
    out += "</row>";
  }
  for (std::size_t position = 0; position < sheet.formulas.size(); ++position) {
    const std::size_t row = data_rows + 2 + position;
    const auto& formula = sheet.formulas[position].row;
    const std::string& label = std::visit([](const auto& r) -> const std::string& { return r.label; }, formula);
    // Cells of a row must appear in column order; a formula in column A replaces the label.
    std::map<std::size_t, std::string> row_cells;
    append_text_cell(row_cells[0], 0, row, CellStyle::Formula, label);
    for (const ResolvedFormulaCell& cell : cells) {
      if (cell.formula_position != position) continue;
      const CellStyle style = formula_style(column_format(sheet.headers[cell.column_index]));
      std::string& xml = row_cells[cell.column_index];
      xml.clear();
      append_cell_open(xml, cell.column_index, row, style);
      xml += "><f>" + foundation::xml_escaped(normalize_formula(cell.expression)) + "</f><v>" +
             shortest_number_text(cell.value) + "</v></c>";
    }
    out += row_open(row);
    for (const auto& [column, xml] : row_cells) out += xml;
    out += "</row>";
  }
  std::string merge;
  if (sheet.note) {
    const std::size_t row = data_rows + sheet.formulas.size() + 3;
    out += row_open(row, kNoteRowHeight);
    append_text_cell(out, 0, row, CellStyle::Note, *sheet.note);
    for (std::size_t column = 1; column < headers; ++column) {
      append_cell_open(out, column, row, CellStyle::Note);
      out += "/>";
    }
    out += "</row>";
    if (headers >= 2) {
      merge = "<mergeCells count=\"1\"><mergeCell ref=\"";
      append_reference(merge, 0, row);
      merge += ":";
      append_reference(merge, headers - 1, row);
      merge += "\"/></mergeCells>";
    }
  }
  out += "</sheetData>";
  out += merge;
  out += "</worksheet>";
  return out;
}

}  // namespace vask::execution::compilers::xlsx_compiler
