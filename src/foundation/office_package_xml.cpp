#include "foundation/office_package_xml.hpp"

#include "foundation/xml_text.hpp"

namespace vask::foundation::office_package {
namespace {

constexpr std::string_view kRelationshipTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kPropertyFormat = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

}  // namespace

std::string relationship_xml(std::string_view id, std::string_view type, std::string_view target,
                             bool external) {
  std::string out = "<Relationship Id=\"" + xml_escaped(id) + "\" Type=\"" +
                    std::string(type.starts_with("http") ? "" : kRelationshipTypes) +
                    std::string(type) + "\" Target=\"" + xml_escaped(target) + "\"";
  if (external) out += " TargetMode=\"External\"";
  return out + "/>";
}

std::string package_relationships_xml(std::string_view main_part) {
  return std::string(kXmlDeclaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationship_xml("rId1", "officeDocument", main_part) +
         relationship_xml("rId2",
                          "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                          "core-properties",
                          "docProps/core.xml") +
         relationship_xml("rId3", "extended-properties", "docProps/app.xml") +
         relationship_xml("rId4", "custom-properties", "docProps/custom.xml") + "</Relationships>";
}

std::string content_types_xml(std::string_view overrides) {
  return std::string(kXmlDeclaration) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         std::string(overrides) +
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" ContentType=\"" +
         std::string(kOfficeContentTypes) +
         "extended-properties+xml\"/><Override PartName=\"/docProps/custom.xml\" ContentType=\"" +
         std::string(kOfficeContentTypes) + "custom-properties+xml\"/></Types>";
}

std::string core_properties_xml(std::string_view properties) {
  return std::string(kXmlDeclaration) +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
         std::string(properties) + "</cp:coreProperties>";
}

std::string app_properties_xml() {
  return std::string(kXmlDeclaration) +
         "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
         "<Application>VASK Desktop AI Assistant</Application></Properties>";
}

std::string custom_properties_xml(std::string_view generated_value) {
  return std::string(kXmlDeclaration) +
         "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<property fmtid=\"" + std::string(kPropertyFormat) + "\" pid=\"2\" name=\"VASK_Generated\">" +
         std::string(generated_value) + "</property><property fmtid=\"" +
         std::string(kPropertyFormat) + "\" pid=\"3\" name=\"VASK_Generator\">"
         "<vt:lpwstr>VASK Desktop AI Assistant</vt:lpwstr></property></Properties>";
}

}  // namespace vask::foundation::office_package
