#include "execution/documents/qa/project_document_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"

namespace vask::execution::documents::qa {
namespace {

// A stored chunk of `document` with the terms the chunker gives its content.
StoredProjectDocumentChunk chunk(const std::string& document, const std::string& id,
                                 const std::string& content) {
  StoredProjectDocumentChunk made;
  made.chunk_id = id;
  made.document_id = document;
  made.display_name = document + ".txt";
  made.heading = "Terms";
  made.content = content;
  made.content_sha256 = foundation::sha256_hex(content);
  made.lexical_terms = lexical_terms(content);
  for (const std::string& term : made.lexical_terms) {
    made.semantic_terms.push_back(semantic_concept(term));
  }
  return made;
}

std::vector<std::string> chunk_ids(const ProjectDocumentSearchResult& result) {
  std::vector<std::string> ids;
  for (const ProjectDocumentCitation& citation : result.citations) ids.push_back(citation.chunk_id);
  return ids;
}

ProjectDocumentSearchResult search(const std::string& query,
                                   std::vector<StoredProjectDocumentChunk> chunks) {
  auto result = search_indexed_chunks("project_p", query, std::move(chunks),
                                      std::chrono::steady_clock::now());
  EXPECT_TRUE(result) << result.error().message;
  return result.value_or(ProjectDocumentSearchResult{});
}

TEST(ProjectDocumentSearch, DigestIsOverCompactJsonInDeclaredKeyOrder) {
  // Expected bytes and digest computed outside (Python hashlib) from the text below.
  ProjectDocumentCitation citation{"S1",   "project_chunk_1", "project_document_a", "a.txt", 2,
                                   "Fees", "Fee\tÄ",
                                   "6e6542c6a0f2d3acddddcd88fdacf1ba6c2c2615a41dd048a1f099e3d722594d",
                                   "[a.txt, Page 2]"};
  EXPECT_EQ(search_result_digest("project_p", "fee \"x\"", {citation}),
            "a8b693a241f6eaca60268bcfbf0c964f1c92d8e164f8d6859d2f29270aeed958");
}

TEST(ProjectDocumentSearch, EachDocumentsBestChunkComesFirst) {
  // Twelve strong chunks of one document and one weak chunk of another.
  std::vector<StoredProjectDocumentChunk> chunks;
  for (int i = 0; i < 12; ++i) {
    chunks.push_back(chunk("project_document_a", "project_chunk_a" + std::to_string(10 + i),
                           "hourly rate hourly rate of consultants"));
  }
  chunks.push_back(chunk("project_document_b", "project_chunk_b", "the rate card is attached"));
  const auto result = search("hourly rate", chunks);
  ASSERT_EQ(result.citations.size(), 12u);
  EXPECT_EQ(result.citations[0].chunk_id, "project_chunk_a10");
  EXPECT_EQ(result.citations[1].chunk_id, "project_chunk_b");
  EXPECT_EQ(result.citations[1].citation_id, "S2");
  EXPECT_EQ(result.citations[1].label, "[project_document_b.txt, Page 1]");
  EXPECT_EQ(result.query, "hourly rate");
  EXPECT_EQ(result.result_sha256,
            search_result_digest("project_p", "hourly rate", result.citations));
}

TEST(ProjectDocumentSearch, ScoringParts) {
  const auto a = chunk("project_document_a", "project_chunk_a", "payment payment schedule");
  const auto b = chunk("project_document_b", "project_chunk_b", "payment schedule schedule");
  // A repeated query word counts twice, so the chunk holding it more often wins.
  EXPECT_EQ(chunk_ids(search("payment payment", {b, a})).front(), "project_chunk_a");
  // "invoices" reaches "payment" only through its concept; a chunk scoring nothing is left out.
  const auto c = chunk("project_document_c", "project_chunk_c", "invoices go out monthly");
  const auto d = chunk("project_document_d", "project_chunk_d", "the office is closed");
  EXPECT_EQ(chunk_ids(search("payment", {d, c})), (std::vector<std::string>{"project_chunk_c"}));
  // Stop words only: no terms, but the phrase still scores.
  const auto e = chunk("project_document_e", "project_chunk_e", "Where is it? Here.");
  EXPECT_EQ(chunk_ids(search("where is it", {d, e})).front(), "project_chunk_e");
}

TEST(ProjectDocumentSearch, NothingScoringGivesFirstChunksRoundByRound) {
  std::vector<StoredProjectDocumentChunk> chunks;
  for (const char* document : {"project_document_b", "project_document_a"}) {
    for (int i = 0; i < 7; ++i) {
      chunks.push_back(chunk(document, std::string(document) + "_" + std::to_string(i), "alpha"));
    }
  }
  const auto ids = chunk_ids(search("zebra", chunks));
  ASSERT_EQ(ids.size(), 12u);
  EXPECT_EQ(ids[0], "project_document_a_0");
  EXPECT_EQ(ids[1], "project_document_b_0");
  EXPECT_EQ(ids[2], "project_document_a_1");
  EXPECT_EQ(ids[11], "project_document_b_5");
  const auto empty = search("zebra", {});
  EXPECT_TRUE(empty.citations.empty());
  EXPECT_EQ(empty.result_sha256, search_result_digest("project_p", "zebra", {}));
}

TEST(ProjectDocumentSearch, ShortlistSelectsWhatAllHitsSelect) {
  // Many hits with tied scores, a few documents with many chunks and many with one low one.
  std::vector<ScoredChunk> hits;
  for (int i = 0; i < 300; ++i) {
    const std::string document = i < 200 ? "doc_" + std::to_string(i % 3)
                                         : "doc_" + std::to_string(i);
    StoredProjectDocumentChunk stored;
    stored.chunk_id = "chunk_" + std::to_string((i * 7919) % 300);
    stored.document_id = document;
    const double score = i < 200 ? static_cast<double>((i * 31) % 17) : 0.5;
    hits.push_back(ScoredChunk{score, stored});
  }
  const std::vector<ScoredChunk> shortlist = shortlist_scored_chunks(hits);
  EXPECT_LT(shortlist.size(), hits.size());
  EXPECT_EQ(select_scored_chunks(shortlist), select_scored_chunks(hits));
  // Fewer than twelve documents: the second round fills from the best of the rest.
  hits.resize(200);
  EXPECT_EQ(select_scored_chunks(shortlist_scored_chunks(hits)), select_scored_chunks(hits));
}

TEST(ProjectDocumentSearch, QueriesAreChecked) {
  struct Case {
    std::string query;
    bool accepted;
  };
  const std::vector<Case> cases = {{" " + std::string(1000, 'a') + "\n", true},
                                   {std::string(1001, 'a'), false},
                                   {"   ", false},
                                   {std::string("fee\0due", 7), false}};
  for (const Case& c : cases) {
    auto result = search_indexed_chunks("project_p", c.query, {}, std::chrono::steady_clock::now());
    EXPECT_EQ(result.has_value(), c.accepted) << c.query.size();
    if (!result) {
      EXPECT_EQ(result.error().code, kProjectDocumentQuestionInvalid);
    }
  }
}

}  // namespace
}  // namespace vask::execution::documents::qa
