// The XML parts that every Office package of ours shares: relationships, the package
// relationships to the main part and the document properties, and those properties, with the
// provenance the assistant stamps on what it generates. Texts without time stamps.
#pragma once

#include <string>
#include <string_view>

namespace vask::foundation::office_package {

inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr std::string_view kOfficeContentTypes =
    "application/vnd.openxmlformats-officedocument.";

// One `Relationship`; a short `type` ("styles") is taken from the office relationship types.
// `target` is escaped here.
std::string relationship_xml(std::string_view id, std::string_view type, std::string_view target,
                             bool external = false);

// "_rels/.rels": the main part, then docProps/core.xml, app.xml and custom.xml.
std::string package_relationships_xml(std::string_view main_part);

// The content types every package has (rels, xml, the three property parts), to put around the
// package's own `Override` elements.
std::string content_types_xml(std::string_view overrides);

// "docProps/core.xml" holding `properties` (already XML).
std::string core_properties_xml(std::string_view properties);

// "docProps/app.xml" naming the assistant as the application.
std::string app_properties_xml();

// "docProps/custom.xml": VASK_Generated with `generated_value` (an XML element such as
// <vt:bool>true</vt:bool>) and VASK_Generator as text.
std::string custom_properties_xml(std::string_view generated_value);

}  // namespace vask::foundation::office_package
