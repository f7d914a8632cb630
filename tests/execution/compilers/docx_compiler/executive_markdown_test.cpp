#include "execution/compilers/docx_compiler/executive_markdown.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::execution::compilers::docx_compiler {
namespace {

TEST(ExecutiveMarkdown, TitleSectionsCalloutsBulletsAndTables) {
  const std::string markdown =
      "# Q3 Review\r\n"
      "\n"
      "Opening **line**\n"
      "## Risks\n"
      "> first\n"
      "> second\n"
      "- one\n"
      "* two\n"
      "| Name | Note |\n"
      "| --- | :---: |\n"
      "| a \\| b | c |\n"
      "| short |\n"
      "after table\n";
  auto parsed = parse_executive_markdown(markdown);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->title, "Q3 Review");
  ASSERT_EQ(parsed->sections.size(), 2u);
  EXPECT_EQ(parsed->sections[0].heading, "");
  EXPECT_EQ(parsed->sections[0].paragraphs, std::vector<std::string>{"Opening line"});
  const ExecutiveSection& risks = parsed->sections[1];
  EXPECT_EQ(risks.heading, "Risks");
  EXPECT_EQ(risks.headingLevel, 2);
  EXPECT_EQ(risks.callout, "first\nsecond");
  EXPECT_EQ(risks.bullets, (std::vector<std::string>{"one", "two"}));
  ASSERT_TRUE(risks.table.has_value());
  EXPECT_EQ(risks.table->headers, (std::vector<std::string>{"Name", "Note"}));
  EXPECT_EQ(risks.table->rows,
            (std::vector<std::vector<std::string>>{{"a | b", "c"}, {"short", ""}}));
  EXPECT_EQ(risks.paragraphs, std::vector<std::string>{"after table"});
}

TEST(ExecutiveMarkdown, LinesThatAreNotStructure) {
  auto parsed = parse_executive_markdown("1. numbered\n#nospace\n-   \n| a | b |\n| -- | -- |\n");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->sections.at(0).paragraphs,
            (std::vector<std::string>{"1. numbered", "#nospace", "-", "| a | b |", "| -- | -- |"}));
}

TEST(ExecutiveMarkdown, Refusals) {
  struct Case {
    std::string markdown;
    std::string message;
  };
  const Case cases[] = {
      {"   \n ", "executive document markdown is invalid"},
      {std::string("a\0b", 3), "executive document markdown is invalid"},
      {std::string(kMaxExecutiveMarkdownCharacters + 1, 'a'),
       "executive document markdown is invalid"},
      {"# Only\n## Headings", "executive document markdown has no body"},
      {"| a | b |\n| --- | :---: |\n| 1 | 2 | 3 |", "executive document markdown table is too wide"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_executive_markdown(c.markdown);
    ASSERT_FALSE(parsed.has_value()) << c.markdown.substr(0, 40);
    EXPECT_EQ(parsed.error().message, c.message);
  }
  EXPECT_TRUE(parse_executive_markdown(std::string(kMaxExecutiveMarkdownCharacters, 'a')));
}

}  // namespace
}  // namespace vask::execution::compilers::docx_compiler
