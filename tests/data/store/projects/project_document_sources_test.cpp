#include "data/store/projects/project_document_sources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store {
namespace {

namespace fs = std::filesystem;
using store_test::ProjectStoreTest;

class ProjectDocumentSourcesTest : public ProjectStoreTest {
 protected:
  void SetUp() override {
    ProjectStoreTest::SetUp();
    project_ = create("op-create").project_id;
    fs::create_directories(root_.folder.path() / "staging");
  }

  // Imports documents holding `contents`; their ids in the same order.
  std::vector<std::string> import(const std::vector<std::string>& contents) {
    std::vector<attachments::contracts::PersistedAttachment> batch;
    for (const std::string& bytes : contents) {
      const fs::path path = root_.folder.path() / "staging" / foundation::sha256_hex(bytes);
      std::ofstream(path, std::ios::binary) << bytes;
      attachments::contracts::PersistedAttachment staged;
      staged.record.display_name = bytes + ".txt";
      staged.record.media_type = "text/plain";
      staged.record.byte_length = bytes.size();
      staged.record.content_digest = foundation::sha256_hex(bytes);
      staged.document_metadata.emplace();
      staged.document_metadata->summary.format = execution::documents::DocumentFormat::text;
      staged.extracted_text = "The fee is due monthly: " + bytes;
      staged.private_path = path.string();
      batch.push_back(std::move(staged));
    }
    auto imported = insert_project_documents(store(), "op-" + contents.front(), project_, batch);
    EXPECT_TRUE(imported) << imported.error().text();
    std::vector<std::string> ids;
    for (const std::string& bytes : contents) {
      std::string seed = project_;
      seed.push_back('\0');
      seed += foundation::sha256_hex(bytes);
      ids.push_back("project_document_" + foundation::sha256_hex(seed).substr(0, 32));
    }
    return ids;
  }

  fs::path copy_of(const std::string& document_id) const {
    return *project_document_storage_root(store(), project_) / (document_id + ".blob");
  }

  std::string project_;
};

TEST_F(ProjectDocumentSourcesTest, ChunksAreBuiltOnceForAProjectThatHasNone) {
  import({"alpha"});
  exec("DELETE FROM project_document_chunks");
  auto first = project_document_chunks(store(), project_);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->front().display_name, "alpha.txt");
  EXPECT_EQ(first->front().semantic_terms.front(), "commercial_price");
  auto again = project_document_chunks(store(), project_);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  auto empty = project_document_chunks(store(), "project_without_documents");
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->empty());
}

TEST_F(ProjectDocumentSourcesTest, ComparisonChecksCountsDuplicatesAndPrivateCopies) {
  const auto ids = import({"one", "two"});
  auto loaded = project_document_sources(store(), project_, ids);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[1].record.document_id, ids[1]);
  EXPECT_EQ((*loaded)[0].markdown, "The fee is due monthly: one");

  struct Case {
    std::vector<std::string> ids;
    const char* code;
  };
  for (const Case& c : {Case{{ids[0]}, "project_document_comparison_count_invalid"},
                        Case{{ids[0], " " + ids[0]}, "project_document_comparison_duplicate"},
                        Case{{"project_document_missing", ids[0]}, "data_not_found"}}) {
    auto refused = project_document_sources(store(), project_, c.ids);
    ASSERT_FALSE(refused) << c.code;
    EXPECT_EQ(refused.error().code, c.code);
  }

  std::ofstream(copy_of(ids[1]), std::ios::binary | std::ios::trunc) << "other bytes";
  auto changed = project_document_sources(store(), project_, ids);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().diagnostic,
            "the private project document no longer matches its stored digest");

  const fs::path moved = copy_of(ids[0]).string() + ".real";
  fs::rename(copy_of(ids[0]), moved);
  fs::create_symlink(moved, copy_of(ids[0]));
  auto linked = project_document_sources(store(), project_, ids);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().diagnostic, "the private project document is not a regular file");
}

TEST_F(ProjectDocumentSourcesTest, MetadataNamingAnotherFormatIsCorrupt) {
  const auto ids = import({"one", "two"});
  exec("UPDATE project_documents SET format='pdf' WHERE document_id='" + ids[0] + "'");
  auto loaded = project_document_sources(store(), project_, ids);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, "data_corrupt");
  EXPECT_EQ(loaded.error().field_name, "format");
  auto listed = list_project_documents(store(), project_);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, "data_storage_failed");
}

}  // namespace
}  // namespace vask::data::store
