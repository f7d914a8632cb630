#include "execution/compilers/docx_compiler/docx_package_parts.hpp"

#include "execution/compilers/docx_compiler/docx_styles.hpp"
#include "foundation/office_package_xml.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

using foundation::office_package::kOfficeContentTypes;
using foundation::office_package::kXmlDeclaration;
using foundation::office_package::relationship_xml;

constexpr std::string_view kWordNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string content_types() {
  auto override_part = [](std::string_view part, std::string_view type) {
    return "<Override PartName=\"" + std::string(part) + "\" ContentType=\"" +
           std::string(kOfficeContentTypes) + std::string(type) + "\"/>";
  };
  return foundation::office_package::content_types_xml(
      override_part("/word/document.xml", "wordprocessingml.document.main+xml") +
      override_part("/word/styles.xml", "wordprocessingml.styles+xml") +
      override_part("/word/numbering.xml", "wordprocessingml.numbering+xml"));
}

std::string document_relationships(const std::vector<std::string>& hyperlink_targets) {
  std::string out =
      std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      relationship_xml("rIdStyles", "styles", "styles.xml", false) +
      relationship_xml("rIdNumbering", "numbering", "numbering.xml", false);
  for (std::size_t index = 0; index < hyperlink_targets.size(); ++index) {
    out += relationship_xml(hyperlink_relationship_id(index), "hyperlink", hyperlink_targets[index],
                        true);
  }
  return out + "</Relationships>";
}

std::string styles() {
  const RunFonts& kAptos = aptos_run_fonts();
  const ParagraphStyle title{"VASKTitle", "Title", kAptos, 42, true, "111827", std::nullopt,
                             ParagraphSpacing{std::nullopt, 320, std::nullopt}};
  const ParagraphSpacing heading_spacing{220, 100, std::nullopt};
  std::string out = std::string(kXmlDeclaration) + "<w:styles" + std::string(kWordNamespaces) +
                    "><w:docDefaults><w:rPrDefault><w:rPr>" + run_fonts_xml(kAptos) +
                    "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault>"
                    "<w:pPrDefault><w:pPr>" +
                    spacing_xml(ParagraphSpacing{std::nullopt, 120, 276}) +
                    "</w:pPr></w:pPrDefault></w:docDefaults>";
  out += paragraph_style_xml(title);
  out += paragraph_style_xml(heading_style("VASKHeading1", "Heading 1", 32, 0, kAptos, heading_spacing));
  out += paragraph_style_xml(heading_style("VASKHeading2", "Heading 2", 27, 1, kAptos, heading_spacing));
  out += paragraph_style_xml(heading_style("VASKHeading3", "Heading 3", 23, 2, kAptos, heading_spacing));
  return out + "</w:styles>";
}

std::string numbering() {
  return std::string(kXmlDeclaration) + "<w:numbering" + std::string(kWordNamespaces) +
         "><w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
         "<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xE2\x80\xA2\"/><w:lvlJc w:val=\"left\"/>"
         "<w:pPr><w:ind w:left=\"420\" w:hanging=\"280\"/></w:pPr></w:lvl></w:abstractNum>"
         "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>";
}

}  // namespace

std::string hyperlink_relationship_id(std::size_t index) {
  return "rIdLink" + std::to_string(index + 1);
}

foundation::office_zip::OfficeParts word_package_parts(
    std::string_view body, const std::vector<std::string>& hyperlink_targets) {
  std::string document = std::string(kXmlDeclaration) + "<w:document" +
                         std::string(kWordNamespaces) + "><w:body>" + std::string(body) +
                         "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
                         "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
                         "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
                         "</w:sectPr></w:body></w:document>";
  return {{"[Content_Types].xml", content_types()},
          {"_rels/.rels", foundation::office_package::package_relationships_xml("word/document.xml")},
          {"word/document.xml", std::move(document)},
          {"word/_rels/document.xml.rels", document_relationships(hyperlink_targets)},
          {"word/styles.xml", styles()},
          {"word/numbering.xml", numbering()},
          {"docProps/core.xml", foundation::office_package::core_properties_xml("")},
          {"docProps/app.xml", foundation::office_package::app_properties_xml()},
          // Both properties go in as text; the packaging step turns the first into a boolean.
          {"docProps/custom.xml",
           foundation::office_package::custom_properties_xml("<vt:lpwstr>true</vt:lpwstr>")}};
}

}  // namespace vask::execution::compilers::docx_compiler
