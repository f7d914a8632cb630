#include "execution/documents/qa/project_document_chunks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"

namespace vask::execution::documents::qa {
namespace {

TEST(ProjectDocumentTerms, NormalizeStemAndConcepts) {
  EXPECT_EQ(normalize("Net 30 days."), "net 30 days.");
  EXPECT_EQ(normalize("Fee: $1,200"), "fee $1 200");
  EXPECT_EQ(normalize("Ärger\tÜBER"), "Ärger Über");
  struct Stem {
    const char* word;
    const char* stem;
  };
  for (const Stem& c : {Stem{"payments", "payment"}, Stem{"invoices", "invoic"},
                        Stem{"terminations", "termin"}, Stem{"fees", "fees"},
                        Stem{"renewals", "renewal"}, Stem{"pricing", "pric"}}) {
    EXPECT_EQ(stem(c.word), c.stem) << c.word;
  }
  EXPECT_EQ(semantic_concept("invoic"), "payment_term");
  EXPECT_EQ(semantic_concept("pric"), "pric");
  EXPECT_EQ(lexical_terms("What is the hourly rate of the consultants?"),
            (std::vector<std::string>{"hourly", "rate", "consultant"}));
}

TEST(ProjectDocumentChunks, LongSectionsAreCutAtBreaksWithOverlap) {
  // Two paragraphs of 1000 and 1500 bytes: the first piece ends at the paragraph break.
  const std::string first(1000, 'a');
  const std::string second(1500, 'b');
  const std::string markdown = first + "\n\n" + second;
  DocumentMetadata metadata;
  metadata.sections.push_back(SectionIndexEntry{"s1", "Terms", 2, 3, {}, 0, markdown.size(), ""});
  auto chunks = build_project_document_chunks("project_document_x", markdown, metadata);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].content, first);
  EXPECT_EQ(chunks[0].page_number, 3u);
  EXPECT_EQ(chunks[0].heading, "Terms");
  // The second piece starts 240 bytes before the first one's end.
  EXPECT_EQ(chunks[1].content, std::string(240, 'a') + "\n\n" + second);
  EXPECT_EQ(chunks[1].chunk_ordinal, 1u);
  EXPECT_EQ(chunks[1].chunk_id,
            "project_chunk_" +
                foundation::sha256_hex(std::string("project_document_x") + '\0' + "1" + '\0' +
                                       chunks[1].content_sha256)
                    .substr(0, 32));
}

TEST(ProjectDocumentChunks, SectionsThatCannotBeReadAreSkipped) {
  const std::string markdown = "# Document index\n\nÄ body";
  DocumentMetadata metadata;
  metadata.sections.push_back(SectionIndexEntry{"s0", "Document index", 1, {}, {}, 0, 16, ""});
  // Offset 19 falls inside the two bytes of "Ä".
  metadata.sections.push_back(SectionIndexEntry{"s1", "Broken", 1, {}, {}, 19, 20, ""});
  EXPECT_TRUE(build_project_document_chunks("project_document_x", markdown, metadata).empty());
  auto whole = build_project_document_chunks("project_document_x", "  text  ", DocumentMetadata{});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].heading, "Document");
  EXPECT_EQ(whole[0].content, "text");
}


TEST(ProjectDocumentChunks, LongTextWithoutHeadingsIsChunkedFromItsContentSection) {
  // A text over 64,000 characters without headings is indexed as "Document index" followed by
  // "Document content" holding the whole text.
  const std::string index = "# Document index\n\n- Document content\n\n";
  std::string body;
  while (body.size() < 70'000) body += "The retainer fee is payable monthly. ";
  const std::string markdown = index + "# Document content\n\n" + body;
  DocumentMetadata metadata;
  metadata.sections.push_back(
      SectionIndexEntry{"section-0001", "Document index", 1, {}, {}, 0, index.size(), ""});
  metadata.sections.push_back(SectionIndexEntry{"section-0002", "Document content", 1, 4, {},
                                                index.size(), markdown.size(), ""});
  auto chunks = build_project_document_chunks("project_document_x", markdown, metadata);
  ASSERT_GT(chunks.size(), 40u);
  EXPECT_EQ(chunks.front().heading, "Document");
  EXPECT_EQ(chunks.front().page_number, 1u);
  EXPECT_TRUE(chunks.front().content.starts_with("# Document content"));
  EXPECT_TRUE(chunks.back().content.ends_with("payable monthly."));
}

}  // namespace
}  // namespace vask::execution::documents::qa
