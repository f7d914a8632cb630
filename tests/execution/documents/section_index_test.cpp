#include "execution/documents/indexer/section_index.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"

namespace vask::execution::documents::indexer {
namespace {

struct HeadingCase {
  std::string line;
  bool heading;
  std::uint8_t level;
  std::string title;
};

TEST(SectionIndexTest, RecognisesOnlyHeadingsOfOneToThreeHashesAndASpace) {
  const HeadingCase cases[] = {
      {"### Deep", true, 3, "Deep"},     {"#### Deeper", false, 0, ""},
      {"#Title", false, 0, ""},          {"  # Indented", false, 0, ""},
      {"#\tTabbed", false, 0, ""},       {"## ", false, 0, ""},
      {"# Title #", true, 1, "Title #"}, {"#  Padded  ", true, 1, "Padded"},
  };
  for (const HeadingCase& c : cases) {
    const std::string text = "intro\n" + c.line + "\nbody\n";
    const auto sections = index(text);
    if (c.heading) {
      ASSERT_EQ(sections.size(), 1u) << c.line;
      EXPECT_EQ(sections[0].level, c.level) << c.line;
      EXPECT_EQ(sections[0].title, c.title) << c.line;
      EXPECT_EQ(sections[0].start_utf8, 6u) << c.line;
    } else {
      // No heading: the whole text is the one "Document" section.
      ASSERT_EQ(sections.size(), 1u) << c.line;
      EXPECT_EQ(sections[0].title, "Document") << c.line;
      EXPECT_EQ(sections[0].start_utf8, 0u) << c.line;
    }
  }
}

TEST(SectionIndexTest, TilesTheTextWithPagesTablesAndDigests) {
  const std::string text =
      "preface\r\n# A\r\n## Page 07\r\n<!-- table:+3 -->\r\n### Page 9\r\n## Page 12a\r\n# "
      "Last\n<!-- table:4 -->\n<!-- table:x -->\n";
  const auto sections = index(text);
  ASSERT_EQ(sections.size(), 5u);
  EXPECT_EQ(sections[0].section_id, "section-0001");
  EXPECT_EQ(sections[0].start_utf8, 9u);
  EXPECT_EQ(sections[0].page_number, std::nullopt);
  EXPECT_EQ(sections[1].page_number, 7u);
  EXPECT_EQ(sections[1].table_indices, std::vector<std::uint64_t>{3});
  EXPECT_EQ(sections[2].page_number, 7u);  // "### Page 9" is no page marker
  EXPECT_EQ(sections[3].title, "Page 12a");
  EXPECT_EQ(sections[3].page_number, 7u);
  EXPECT_EQ(sections[4].table_indices, std::vector<std::uint64_t>{4});
  EXPECT_EQ(sections[4].end_utf8, text.size());
  for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
    EXPECT_EQ(sections[i].end_utf8, sections[i + 1].start_utf8);
  }
  EXPECT_EQ(sections[4].content_digest,
            foundation::sha256_hex(std::string_view(text).substr(sections[4].start_utf8)));
  EXPECT_TRUE(index("").empty());
}

TEST(SectionIndexTest, NavigationListComesAfterSixtyFourThousandCharacters) {
  // "é" is two bytes: characters are counted, not bytes.
  const std::string heading = "# Intro\n### Detail\n";
  std::string at_limit = heading + std::string(64000 - heading.size() - 1, 'x') + "\xC3\xA9";
  ASSERT_EQ(build(at_limit).token_estimate, 16000u);
  EXPECT_FALSE(build(at_limit).indexed);

  const IndexedMarkdown built = build(at_limit + "y");
  ASSERT_TRUE(built.indexed);
  EXPECT_EQ(built.token_estimate, 16001u);
  EXPECT_TRUE(built.markdown.starts_with(
      "# Document index\n\n- Intro [section-0001]\n-     Detail [section-0002]\n\n"
      "# Document content\n\n# Intro\n"));
  ASSERT_EQ(built.sections.size(), 4u);
  EXPECT_EQ(built.sections[2].section_id, "section-0003");
  EXPECT_EQ(built.sections[2].title, "Intro");
}

TEST(SectionIndexTest, QueryRanksByPhraseTitleAndBodyHitsAndKeepsThree) {
  const std::string text =
      "# Payment terms\nnet thirty days\n"
      "# Delivery\npayment on delivery\n"
      "# Scope\nthe payment terms apply\n"
      "# Other\nrepayment schedule\n"
      "# Nothing\nunrelated\n";
  const auto sections = index(text);
  const auto matches = query(text, sections, "What are the payment terms?");
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].entry.title, "Payment terms");  // 2 title hits (24) + 2 body hits
  EXPECT_EQ(matches[1].entry.title, "Scope");          // 2 body hits
  EXPECT_EQ(matches[2].entry.title, "Delivery");  // ties with "Other" ("repayment"), comes first
  EXPECT_EQ(matches[0].text, "# Payment terms\nnet thirty days\n");

  // Stop words and short words give no tokens, but the phrase still scores.
  const auto phrase_only = query(text, sections, "t on de");
  ASSERT_EQ(phrase_only.size(), 1u);
  EXPECT_EQ(phrase_only[0].entry.title, "Delivery");
  EXPECT_TRUE(query(text, sections, "?!").empty());
}

TEST(SectionIndexTest, NormalizeKeepsLettersAndDigitsOnly) {
  EXPECT_EQ(normalize("  Total: $1,200.50 — Straße ÉTÉ  "), "total 1 200 50 straße ÉtÉ");
}

}  // namespace
}  // namespace vask::execution::documents::indexer
