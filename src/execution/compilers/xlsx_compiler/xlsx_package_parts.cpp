#include "execution/compilers/xlsx_compiler/xlsx_package_parts.hpp"

#include "foundation/office_package_xml.hpp"
#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

using foundation::office_package::kOfficeContentTypes;
using foundation::office_package::kXmlDeclaration;
using foundation::office_package::relationship_xml;

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string content_types(std::size_t sheet_count) {
  auto override_part = [](std::string_view part, std::string_view type) {
    return "<Override PartName=\"" + std::string(part) + "\" ContentType=\"" +
           std::string(kOfficeContentTypes) + std::string(type) + "\"/>";
  };
  std::string overrides = override_part("/xl/workbook.xml", "spreadsheetml.sheet.main+xml") +
                          override_part("/xl/styles.xml", "spreadsheetml.styles+xml");
  for (std::size_t sheet = 1; sheet <= sheet_count; ++sheet) {
    overrides += override_part("/xl/worksheets/sheet" + std::to_string(sheet) + ".xml",
                               "spreadsheetml.worksheet+xml");
  }
  return foundation::office_package::content_types_xml(overrides);
}

std::string workbook(const std::vector<std::string>& sheet_names) {
  std::string out = std::string(kXmlDeclaration) + "<workbook xmlns=\"" +
                    std::string(kMainNamespace) +
                    "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships\"><bookViews><workbookView/></bookViews><sheets>";
  for (std::size_t index = 0; index < sheet_names.size(); ++index) {
    const std::string number = std::to_string(index + 1);
    out += "<sheet name=\"" + foundation::xml_escaped(sheet_names[index]) + "\" sheetId=\"" +
           number + "\" r:id=\"rIdSheet" + number + "\"/>";
  }
  return out + "</sheets></workbook>";
}

std::string workbook_relationships(std::size_t sheet_count) {
  std::string out =
      std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t sheet = 1; sheet <= sheet_count; ++sheet) {
    const std::string number = std::to_string(sheet);
    out += relationship_xml("rIdSheet" + number, "worksheet", "worksheets/sheet" + number + ".xml");
  }
  return out + relationship_xml("rIdStyles", "styles", "styles.xml") + "</Relationships>";
}

// Fonts: 0 default, 1 bold white, 2 bold, 3 italic slate. Fills: 0 none, 1 the reserved gray125,
// 2 dark header, 3 formula tint, 4 note tint. Borders: 0 none, 1 thin CBD5E1, 2 thin E2E8F0,
// 3 double top 64748B. The cell formats follow CellStyle.
std::string styles() {
  auto thin = [](std::string_view color) {
    std::string side = "style=\"thin\"><color rgb=\"FF" + std::string(color) + "\"/>";
    return "<border><left " + side + "</left><right " + side + "</right><top " + side +
           "</top><bottom " + side + "</bottom><diagonal/></border>";
  };
  auto fill = [](std::string_view color) {
    return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" + std::string(color) +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  };
  auto xf = [](int font, int fill_id, int border, int number_format, std::string_view extra) {
    std::string out = "<xf numFmtId=\"" + std::to_string(number_format) + "\" fontId=\"" +
                      std::to_string(font) + "\" fillId=\"" + std::to_string(fill_id) +
                      "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"";
    if (font != 0) out += " applyFont=\"1\"";
    if (fill_id != 0) out += " applyFill=\"1\"";
    if (border != 0) out += " applyBorder=\"1\"";
    if (number_format != 0) out += " applyNumberFormat=\"1\"";
    if (extra.empty()) return out + "/>";
    return out + " applyAlignment=\"1\">" + std::string(extra) + "</xf>";
  };
  return std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + std::string(kMainNamespace) +
         "\"><numFmts count=\"2\">"
         "<numFmt numFmtId=\"164\" formatCode=\"$#,##0.00;[Red]-$#,##0.00\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/></numFmts>"
         "<fonts count=\"4\">"
         "<font><sz val=\"11\"/><name val=\"Aptos\"/></font>"
         "<font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/><name val=\"Aptos\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Aptos\"/></font>"
         "<font><i/><sz val=\"11\"/><color rgb=\"FF475569\"/><name val=\"Aptos\"/></font>"
         "</fonts><fills count=\"5\">"
         "<fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill>" +
         fill("111827") + fill("F1F5F9") + fill("F8FAFC") +
         "</fills><borders count=\"4\"><border><left/><right/><top/><bottom/><diagonal/></border>" +
         thin("CBD5E1") + thin("E2E8F0") +
         "<border><left/><right/><top style=\"double\"><color rgb=\"FF64748B\"/></top><bottom/>"
         "<diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
         "</cellStyleXfs><cellXfs count=\"11\">" +
         xf(0, 0, 0, 0, "") + xf(1, 2, 1, 0, "<alignment horizontal=\"center\"/>") +
         xf(0, 0, 2, 0, "") + xf(0, 0, 2, 4, "") + xf(0, 0, 2, 164, "") + xf(0, 0, 2, 165, "") +
         xf(2, 3, 3, 0, "") + xf(2, 3, 3, 4, "") + xf(2, 3, 3, 164, "") + xf(2, 3, 3, 165, "") +
         xf(3, 4, 1, 0, "<alignment wrapText=\"1\"/>") +
         "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
         "</cellStyles></styleSheet>";
}

}  // namespace

CellStyle data_style(FinancialColumnFormat format) {
  switch (format) {
    case FinancialColumnFormat::Number: return CellStyle::NumberData;
    case FinancialColumnFormat::Currency: return CellStyle::CurrencyData;
    case FinancialColumnFormat::Percentage: return CellStyle::PercentageData;
    case FinancialColumnFormat::Text: break;
  }
  return CellStyle::TextData;
}

CellStyle formula_style(FinancialColumnFormat format) {
  switch (format) {
    case FinancialColumnFormat::Number: return CellStyle::FormulaNumber;
    case FinancialColumnFormat::Currency: return CellStyle::FormulaCurrency;
    case FinancialColumnFormat::Percentage: return CellStyle::FormulaPercentage;
    case FinancialColumnFormat::Text: break;
  }
  return CellStyle::Formula;
}

foundation::office_zip::OfficeParts workbook_package_parts(
    const std::vector<std::string>& sheet_names) {
  return {{"[Content_Types].xml", content_types(sheet_names.size())},
          {"_rels/.rels", foundation::office_package::package_relationships_xml("xl/workbook.xml")},
          {"xl/workbook.xml", workbook(sheet_names)},
          {"xl/_rels/workbook.xml.rels", workbook_relationships(sheet_names.size())},
          {"xl/styles.xml", styles()},
          {"docProps/core.xml",
           foundation::office_package::core_properties_xml(
               "<cp:category>AI-Assisted Business Deliverable</cp:category>")},
          {"docProps/app.xml", foundation::office_package::app_properties_xml()},
          {"docProps/custom.xml",
           foundation::office_package::custom_properties_xml("<vt:bool>true</vt:bool>")}};
}

}  // namespace vask::execution::compilers::xlsx_compiler
