#include "execution/compilers/docx_compiler/docx_package_parts.hpp"

#include "execution/compilers/docx_compiler/docx_styles.hpp"
#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kWordNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
constexpr std::string_view kRelationshipTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string relationship(std::string_view id, std::string_view type, std::string_view target,
                         bool external) {
  std::string out = "<Relationship Id=\"" + std::string(id) + "\" Type=\"" +
                    std::string(type.starts_with("http") ? "" : kRelationshipTypes) +
                    std::string(type) + "\" Target=\"" + foundation::xml_escaped(target) + "\"";
  if (external) out += " TargetMode=\"External\"";
  return out + "/>";
}

std::string content_types() {
  constexpr std::string_view kMain = "application/vnd.openxmlformats-officedocument.";
  auto override_part = [&](std::string_view part, std::string_view type) {
    return "<Override PartName=\"" + std::string(part) + "\" ContentType=\"" + std::string(kMain) +
           std::string(type) + "\"/>";
  };
  return std::string(kXmlDeclaration) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         override_part("/word/document.xml", "wordprocessingml.document.main+xml") +
         override_part("/word/styles.xml", "wordprocessingml.styles+xml") +
         override_part("/word/numbering.xml", "wordprocessingml.numbering+xml") +
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>" +
         override_part("/docProps/app.xml", "extended-properties+xml") +
         override_part("/docProps/custom.xml", "custom-properties+xml") + "</Types>";
}

std::string package_relationships() {
  return std::string(kXmlDeclaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationship("rId1", "officeDocument", "word/document.xml", false) +
         relationship("rId2",
                      "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                      "core-properties",
                      "docProps/core.xml", false) +
         relationship("rId3", "extended-properties", "docProps/app.xml", false) +
         relationship("rId4", "custom-properties", "docProps/custom.xml", false) +
         "</Relationships>";
}

std::string document_relationships(const std::vector<std::string>& hyperlink_targets) {
  std::string out =
      std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      relationship("rIdStyles", "styles", "styles.xml", false) +
      relationship("rIdNumbering", "numbering", "numbering.xml", false);
  for (std::size_t index = 0; index < hyperlink_targets.size(); ++index) {
    out += relationship(hyperlink_relationship_id(index), "hyperlink", hyperlink_targets[index],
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

std::string core_properties() {
  return std::string(kXmlDeclaration) +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"></cp:coreProperties>";
}

std::string app_properties() {
  return std::string(kXmlDeclaration) +
         "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
         "<Application>VASK Desktop AI Assistant</Application></Properties>";
}

// Both properties are written as text; the packaging step turns the first into a boolean.
std::string custom_properties() {
  auto property = [](int id, std::string_view name, std::string_view value) {
    return "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" +
           std::to_string(id) + "\" name=\"" + std::string(name) + "\"><vt:lpwstr>" +
           std::string(value) + "</vt:lpwstr></property>";
  };
  return std::string(kXmlDeclaration) +
         "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
         property(2, "VASK_Generated", "true") +
         property(3, "VASK_Generator", "VASK Desktop AI Assistant") + "</Properties>";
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
          {"_rels/.rels", package_relationships()},
          {"word/document.xml", std::move(document)},
          {"word/_rels/document.xml.rels", document_relationships(hyperlink_targets)},
          {"word/styles.xml", styles()},
          {"word/numbering.xml", numbering()},
          {"docProps/core.xml", core_properties()},
          {"docProps/app.xml", app_properties()},
          {"docProps/custom.xml", custom_properties()}};
}

}  // namespace vask::execution::compilers::docx_compiler
