#include "execution/compilers/docx_compiler/executive_text_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/compilers/docx_compiler/canonical_link_url.hpp"
#include "execution/compilers/docx_compiler/docx_styles.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

TEST(ExecutiveTextChecks, RequiredAndOptionalTexts) {
  const std::string non_bmp = "\xF0\x9D\x90\x80";
  std::string longest;
  for (int i = 0; i < 32000; ++i) longest += non_bmp;
  struct Case {
    std::string text;
    bool required_passes;
    bool optional_passes;
  };
  const std::vector<Case> cases = {
      {"content", true, true},
      {"", false, true},
      {" \t\xE3\x80\x80", false, true},  // spaces, a tab and an ideographic space
      {longest, true, true},
      {longest + "a", false, false},
      {std::string("ok\0ok", 5), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_text(c.text, "section content").has_value(), c.required_passes) << c.text;
    EXPECT_EQ(validate_optional_text(c.text, "title").has_value(), c.optional_passes) << c.text;
  }
  EXPECT_EQ(validate_text("", "table header").error().message,
            "executive document table header is invalid");
}

TEST(ExecutiveTextChecks, CleanMarkdownRemovesMarksInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  **Bold** `code` __u__ ", "Bold code u"},
      {"***x***", "*x*"},
      {"_**_", ""},
      {"a  **", "a  "},
      {"# Title > [link](x) | *one*", "# Title > [link](x) | *one*"},
  };
  for (const auto& [text, cleaned] : cases) EXPECT_EQ(clean_markdown_text(text), cleaned) << text;
}

TEST(ExecutiveTextChecks, HeadingStylesByLevel) {
  EXPECT_EQ(heading_style_id(1), "VASKHeading1");
  EXPECT_EQ(heading_style_id(2), "VASKHeading2");
  EXPECT_EQ(heading_style_id(0), "VASKHeading3");
  EXPECT_EQ(heading_style_id(7), "VASKHeading3");
  const ParagraphStyle style =
      heading_style("VASKHeading2", "Heading 2", 27, 1, aptos_run_fonts(), {220, 100, {}});
  const std::string xml = paragraph_style_xml(style);
  for (const char* expected :
       {"w:styleId=\"VASKHeading2\"", "<w:name w:val=\"Heading 2\"/>",
        "<w:spacing w:before=\"220\" w:after=\"100\"/>", "<w:outlineLvl w:val=\"1\"/>",
        "<w:b/><w:bCs/>", "<w:color w:val=\"111827\"/>", "<w:sz w:val=\"27\"/><w:szCs w:val=\"27\"/>"}) {
    EXPECT_NE(xml.find(expected), std::string::npos) << expected;
  }
}

TEST(CanonicalLinkUrl, OnlyCanonicalHttpAddressesPass) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://a.com/", true},
      {"http://example.org/path?q=1&r=2#frag", true},
      {"https://a.com:8443/x", true},
      {"https://a.com", false},         // the serialisation adds "/"
      {"https://a.com:443/", false},    // default port
      {"http://a.com:80/", false},
      {"https://A.com/", false},        // upper-case host
      {"HTTPS://a.com/", false},
      {"ftp://a.com/", false},
      {"https://a.com/a b", false},     // a space
      {" https://a.com/", false},
      {"https://a.com/ ", false},
      {"https://b\xC3\xBC.com/", false},  // not yet punycode
      {"mailto:a@b.com", false},
      {"/relative/path", false},
      {"", false},
  };
  for (const auto& [url, passes] : cases) EXPECT_EQ(is_canonical_link_url(url), passes) << url;
}

}  // namespace
}  // namespace vask::execution::compilers::docx_compiler
