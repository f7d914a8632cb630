#include "execution/compilers/docx_compiler/docx_read_back.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/compilers/docx_compiler/docx_compile.hpp"
#include "execution/compilers/docx_compiler/executive_document_fixture.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

using foundation::office_zip::OfficeParts;

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DocxReadBack, TamperedPackagesFailWithTheirMessages) {
  const auto document = testing::large_executive_document();
  const std::string bytes = compile(document.title, document.sections, document.links)->bytes;
  const OfficeParts parts = *foundation::office_zip::read_zip(bytes);
  struct Case {
    std::string what;
    std::function<void(OfficeParts&)> tamper;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"one more page break",
       [](OfficeParts& p) {
         p["word/document.xml"] =
             replaced(p["word/document.xml"], "<w:keepNext/>", "<w:keepNext/><w:pageBreakBefore/>");
       },
       "compiled DOCX page-break structure did not match"},
      {"a changed text",
       [](OfficeParts& p) {
         p["word/document.xml"] = replaced(p["word/document.xml"], "Appendix paragraph 17.", "x");
       },
       "compiled DOCX semantic content did not match"},
      {"one line of the callout lost",
       [](OfficeParts& p) {
         p["word/document.xml"] = replaced(p["word/document.xml"], "Then approve it.", "");
       },
       "compiled DOCX semantic content did not match"},
      {"no hyperlink relationship type",
       [](OfficeParts& p) {
         std::string& rels = p["word/_rels/document.xml.rels"];
         while (rels.find("relationships/hyperlink") != std::string::npos) {
           rels = replaced(rels, "relationships/hyperlink", "relationships/other");
         }
       },
       "compiled DOCX external hyperlink relationship is missing"},
      {"a link address changed",
       [](OfficeParts& p) {
         p["word/_rels/document.xml.rels"] =
             replaced(p["word/_rels/document.xml.rels"], "example.org/pricing", "example.org/x");
       },
       "compiled DOCX source link did not match"},
      {"no relationships part",
       [](OfficeParts& p) { p.erase("word/_rels/document.xml.rels"); },
       "compiled DOCX relationships are missing"},
      {"no document part", [](OfficeParts& p) { p.erase("word/document.xml"); },
       "compiled DOCX content is missing"},
      {"document part not UTF-8", [](OfficeParts& p) { p["word/document.xml"] += "\xff"; },
       "compiled DOCX content is not UTF-8"},
  };
  for (const Case& c : cases) {
    OfficeParts tampered = parts;
    c.tamper(tampered);
    auto result = verify_document_semantics(*foundation::office_zip::write_store_zip(tampered),
                                            document.title, document.sections, document.links);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().message, c.message) << c.what;
  }
  EXPECT_EQ(verify_document_semantics("junk", "", document.sections, {}).error().message,
            "office package end record is missing");
}

TEST(DocxReadBack, EvidenceAndDigestFollowTheContent) {
  ExecutiveSection section;
  section.heading = "  ";
  section.paragraphs = {"A & B"};
  section.pageBreakBefore = true;  // the first section never breaks
  section.table = ExecutiveTable{{"H"}, {{""}}};
  const std::string bytes = compile("", {section}, {})->bytes;
  auto evidence = verify_document_semantics(bytes, "", {section}, {});
  ASSERT_TRUE(evidence.has_value()) << evidence.error().message;
  EXPECT_EQ(foundation::Json::parse(
                R"({"contentDigest":"","sectionCount":1,"tableCount":1,"sourceLinkCount":0,
                    "sourceSectionCount":0,"sourceLinksMatched":true,"pageBreakCount":0,
                    "contentMatched":true})")
                .dump(),
            [&] {
              foundation::Json copy = *evidence;
              copy["contentDigest"] = "";
              return copy.dump();
            }());
  // The digest is over the compact JSON of [title, sections, links]; its bytes were written out
  // here by hand and hashed with sha256sum.
  EXPECT_EQ((*evidence)["contentDigest"],
            "1a059419cc9822fb498751acac8b1f9d64f41f57fb6797b9b8ede38e20ac62c6");
  ExecutiveSection changed = section;
  changed.paragraphs = {"A & B", "C"};
  EXPECT_NE(executive_document_digest("", {changed}, {}), executive_document_digest("", {section}, {}));
}

}  // namespace
}  // namespace vask::execution::compilers::docx_compiler
