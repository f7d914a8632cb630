#include "data/store/projects/project_document_search.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/store/journal/accessors.hpp"
#include "data/store/projects/project_deletion.hpp"
#include "data/store/projects/project_document_sources.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_fixture.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::data::store {
namespace {

namespace fs = std::filesystem;
namespace qa = execution::documents::qa;
using store_test::ProjectStoreTest;

class ProjectDocumentSearchTest : public ProjectStoreTest {
 protected:
  void SetUp() override {
    ProjectStoreTest::SetUp();
    project_ = create("op-create").project_id;
    fs::create_directories(root_.folder.path() / "staging");
  }

  // Imports text documents named `name` holding `text` each, in one batch per call.
  void import(const std::string& operation, const std::vector<std::pair<std::string, std::string>>&
                                                documents) {
    std::vector<attachments::contracts::PersistedAttachment> batch;
    for (const auto& [name, text] : documents) {
      batch.push_back(
          store_test::staged_text_document(root_.folder.path() / "staging" / operation, name, text));
    }
    auto imported = insert_project_documents(store(), operation, project_, batch);
    ASSERT_TRUE(imported) << imported.error().text();
  }

  std::int64_t count(const std::string& sql) {
    auto value = with_connection(store(), [&](Connection& connection) {
      auto row = query_single_row(connection, sql,
                                  [](const Statement& r) { return r.column_i64(0); });
      return row ? std::expected<std::int64_t, NativeDataError>(*row)
                 : std::unexpected(row.error().storage());
    });
    EXPECT_TRUE(value) << value.error().text();
    return value.value_or(-1);
  }

  std::int64_t index_rows() {
    return count("SELECT (SELECT count(*) FROM project_document_chunk_terms)+"
                 "(SELECT count(*) FROM project_document_chunk_phrases)+"
                 "(SELECT count(*) FROM project_document_chunk_figures)");
  }

  // The result through the index, its elapsed time cleared, as JSON text.
  std::string indexed(const std::string& query) {
    auto result = search_project_documents(store(), project_, query,
                                           std::chrono::steady_clock::now());
    EXPECT_TRUE(result) << result.error().text();
    if (!result) return "";
    result->retrieval_elapsed_ms = 0;
    return foundation::write_compact_json(foundation::write_json_value(*result));
  }

  // The result of ranking every chunk in memory, likewise.
  std::string in_memory(const std::string& query) {
    auto chunks = project_document_chunks(store(), project_);
    EXPECT_TRUE(chunks) << chunks.error().text();
    auto result = qa::search_indexed_chunks(project_, query, std::move(*chunks),
                                            std::chrono::steady_clock::now());
    EXPECT_TRUE(result) << result.error().message;
    if (!result) return "";
    result->retrieval_elapsed_ms = 0;
    return foundation::write_compact_json(foundation::write_json_value(*result));
  }

  std::string project_;
};

std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 70'000; ++i) {
    text += "Paragraph " + std::to_string(i) + " describes the delivery schedule in detail.\n\n";
  }
  return text + "The termination fee is EUR 9,500 payable within 30 days.";
}

TEST_F(ProjectDocumentSearchTest, IndexGivesTheSameBytesAsRankingEveryChunk) {
  import("op-a", {{"rates.txt", "The hourly rate is $1,200. Invoices are due net 30 days."},
                  {"scope.md", "# Scope\n\nConsulting services and deliverables.\n\n# Fees\n\n"
                               "Fees: the rate card applies. Ärger über Gebühren."},
                  {"long.txt", long_text()}});
  import("op-b", {{"notes.txt", "Where is it? Here. The office is closed on Fridays."}});
  for (const char* query : {"hourly rate", "payment payment terms", "invoices", "$1,200",
                            "net 30 days.", "where is it", "it", "zebra", "Ärger", "termination fee",
                            "  delivery schedule  ", "is"}) {
    EXPECT_EQ(indexed(query), in_memory(query)) << query;
  }
  // The long text without headings is found.
  EXPECT_NE(indexed("termination fee").find("long.txt"), std::string::npos);
}

TEST_F(ProjectDocumentSearchTest, DeletedProjectLeavesNoIndexRows) {
  import("op-a", {{"a.txt", "The fee is due monthly."}, {"b.txt", "Services and scope."}});
  ASSERT_EQ(index_rows(), 3 * count("SELECT count(*) FROM project_document_chunks"));
  ASSERT_GT(index_rows(), 0);
  ASSERT_TRUE(stage_project_deletion(store(), {"op-stage", project_}));
  auto committed = commit_project_deletion(store(), {"op-commit", project_});
  ASSERT_TRUE(committed) << committed.error().text();
  EXPECT_EQ(index_rows(), 0);
}

TEST_F(ProjectDocumentSearchTest, ReimportReplacesIndexRowsAndOpeningRepairsAStaleIndex) {
  import("op-a", {{"a.txt", "The fee is due monthly."}});
  import("op-b", {{"a.txt", "The fee is due monthly."}});
  const std::int64_t chunks = count("SELECT count(*) FROM project_document_chunks");
  EXPECT_EQ(index_rows(), 3 * chunks);
  const std::string before = indexed("fee");
  exec("DELETE FROM project_document_chunk_figures; "
       "DROP TABLE project_document_chunk_phrases;");
  store_.reset();
  auto reopened = root_.open();
  ASSERT_TRUE(reopened) << reopened.error().text();
  store_.emplace(std::move(*reopened));
  EXPECT_EQ(index_rows(), 3 * chunks);
  EXPECT_EQ(indexed("fee"), before);
}

}  // namespace
}  // namespace vask::data::store
