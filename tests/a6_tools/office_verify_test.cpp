#include "a6_tools/office_verify.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/office_zip.hpp"

namespace vask::a6_tools::office {
namespace {

using foundation::office_zip::OfficeParts;

OfficeParts minimal_docx() {
  return {{"[Content_Types].xml", "<Types/>"},
          {"_rels/.rels", "<Relationships/>"},
          {"word/document.xml", "<w:document xmlns:w=\"x\"/>"},
          {"word/styles.xml", "<w:styles/>"}};
}

OfficeParts minimal_xlsx() {
  return {{"[Content_Types].xml", "<Types/>"},
          {"_rels/.rels", "<Relationships/>"},
          {"xl/workbook.xml", "<workbook/>"},
          {"xl/worksheets/sheet1.xml", "<worksheet/>"},
          {"xl/styles.xml", "<styleSheet/>"}};
}

std::string pack(const OfficeParts& parts) { return *foundation::office_zip::write_store_zip(parts); }

TEST(OfficeVerify, MinimalPackagesPass) {
  EXPECT_TRUE(verify("docx", pack(minimal_docx())).has_value());
  EXPECT_TRUE(verify("xlsx", pack(minimal_xlsx())).has_value());
}

TEST(OfficeVerify, MissingPartsBadXmlAndKindsFail) {
  struct Case {
    std::string format;
    OfficeParts parts;
    std::string message;
  };
  auto without = [](OfficeParts parts, const std::string& name) {
    parts.erase(name);
    return parts;
  };
  auto with = [](OfficeParts parts, const std::string& name, std::string bytes) {
    parts[name] = std::move(bytes);
    return parts;
  };
  const std::vector<Case> cases = {
      {"docx", without(minimal_docx(), "word/styles.xml"), "office package is missing word/styles.xml"},
      {"docx", without(minimal_docx(), "_rels/.rels"), "office package is missing _rels/.rels"},
      {"xlsx", without(minimal_xlsx(), "xl/worksheets/sheet1.xml"),
       "office package is missing xl/worksheets/sheet1.xml"},
      {"docx", with(minimal_docx(), "word/document.xml", "<w:document \xff/>"),
       "office package XML is not UTF-8"},
      {"docx", with(minimal_docx(), "word/document.xml", "<document/>"),
       "office package XML root is invalid"},
      {"xlsx", with(minimal_xlsx(), "xl/worksheets/sheet1.xml", "<sheet/>"),
       "office package XML root is invalid"},
      {"odt", minimal_docx(), "unsupported office artifact format"},
      {"xlsx", minimal_docx(), "office package is missing xl/workbook.xml"},
  };
  for (const Case& c : cases) {
    auto result = verify(c.format, pack(c.parts));
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
  EXPECT_EQ(verify("docx", "not a zip").error().message, "office package end record is missing");
  EXPECT_EQ(verify("pptx", pack(minimal_docx())).error().code, kOfficeArtifactCheckUnavailable);
}

}  // namespace
}  // namespace vask::a6_tools::office
