#include "execution/compilers/docx_compiler/word_document_xml.hpp"

#include "execution/compilers/docx_compiler/word_text.hpp"
#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

// The width of the text area of a Letter page with one-inch margins, in twentieths of a point.
constexpr std::uint32_t kTextWidth = 9360;

std::string value_element(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + " w:val=\"" + foundation::xml_escaped(value) + "\"/>";
}

std::string width_element(std::string_view name, std::uint32_t width, std::string_view type) {
  return "<" + std::string(name) + " w:w=\"" + std::to_string(width) + "\" w:type=\"" +
         std::string(type) + "\"/>";
}

}  // namespace

std::string run_xml(const RunFormat& format, std::string_view text) {
  std::string out = "<w:r>";
  if (format.fonts != nullptr || format.bold || !format.color.empty()) {
    out += "<w:rPr>";
    if (format.fonts != nullptr) out += run_fonts_xml(*format.fonts);
    if (format.bold) out += "<w:b/><w:bCs/>";
    if (!format.color.empty()) out += value_element("w:color", format.color);
    out += "</w:rPr>";
  }
  bool first = true;
  for (const std::string& piece : escaped_line_pieces(text)) {
    if (!first) out += "<w:br/>";
    first = false;
    out += "<w:t xml:space=\"preserve\">" + piece + "</w:t>";
  }
  return out + "</w:r>";
}

std::string hyperlink_xml(std::string_view relationship_id, std::string_view runs) {
  return "<w:hyperlink r:id=\"" + foundation::xml_escaped(relationship_id) + "\">" +
         std::string(runs) + "</w:hyperlink>";
}

std::string paragraph_xml(const ParagraphFormat& format, std::string_view content) {
  std::string properties;
  if (!format.style.empty()) properties += value_element("w:pStyle", format.style);
  if (format.keep_with_next) properties += "<w:keepNext/>";
  if (format.page_break_before) properties += "<w:pageBreakBefore/>";
  if (format.bullet_numbering) {
    properties += "<w:numPr><w:ilvl w:val=\"0\"/>" +
                  value_element("w:numId", std::to_string(*format.bullet_numbering)) + "</w:numPr>";
  }
  if (format.spacing) properties += spacing_xml(*format.spacing);
  std::string out = "<w:p>";
  if (!properties.empty()) out += "<w:pPr>" + properties + "</w:pPr>";
  return out + std::string(content) + "</w:p>";
}

std::string table_xml(const TableFormat& format, const std::vector<std::vector<TableCell>>& rows) {
  std::string out = "<w:tbl><w:tblPr>";
  out += width_element("w:tblW", format.width_fiftieths_percent, "pct");
  if (!format.alignment.empty()) out += value_element("w:jc", format.alignment);
  out += "<w:tblBorders>";
  for (const TableBorder& border : format.borders) {
    out += "<w:" + std::string(border.side) + " w:val=\"single\" w:sz=\"" +
           std::to_string(border.size_eighths) + "\" w:space=\"0\" w:color=\"" +
           std::string(border.color) + "\"/>";
  }
  out += "</w:tblBorders>";
  if (format.fixed_layout) out += "<w:tblLayout w:type=\"fixed\"/>";
  out += "<w:tblCellMar>" + width_element("w:top", format.margins.top, "dxa") +
         width_element("w:left", format.margins.left, "dxa") +
         width_element("w:bottom", format.margins.bottom, "dxa") +
         width_element("w:right", format.margins.right, "dxa") + "</w:tblCellMar></w:tblPr>";
  out += "<w:tblGrid>";
  if (format.grid.empty()) {
    out += "<w:gridCol w:w=\"" + std::to_string(kTextWidth) + "\"/>";
  }
  for (const std::uint32_t width : format.grid) {
    out += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
  }
  out += "</w:tblGrid>";
  for (const auto& row : rows) {
    out += "<w:tr>";
    for (const TableCell& cell : row) {
      out += "<w:tc><w:tcPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
             foundation::xml_escaped(cell.fill) + "\"/></w:tcPr>" + cell.paragraphs + "</w:tc>";
    }
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

}  // namespace vask::execution::compilers::docx_compiler
