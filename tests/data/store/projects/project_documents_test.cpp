#include "data/store/projects/project_documents.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "data/store/projects/project_fixture.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store {
namespace {

namespace fs = std::filesystem;
using attachments::contracts::PersistedAttachment;
using store_test::ProjectStoreTest;

class ProjectDocumentsTest : public ProjectStoreTest {
 protected:
  void SetUp() override {
    ProjectStoreTest::SetUp();
    project_ = create("op-create").project_id;
    fs::create_directories(staging());
  }

  fs::path staging() const { return root_.folder.path() / "staging"; }

  // A staged, extracted text file holding `bytes`.
  PersistedAttachment staged(const std::string& name, const std::string& bytes) {
    const fs::path path = staging() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    PersistedAttachment attachment;
    attachment.record.display_name = name;
    attachment.record.media_type = "text/plain";
    attachment.record.byte_length = bytes.size();
    attachment.record.content_digest = foundation::sha256_hex(bytes);
    execution::documents::DocumentMetadata metadata;
    metadata.summary.format = execution::documents::DocumentFormat::text;
    attachment.document_metadata = metadata;
    attachment.extracted_text = "Payment is due net 30. " + bytes;
    attachment.private_path = path.string();
    return attachment;
  }

  static unsigned mode_of(const fs::path& path) {
    struct stat metadata {};
    EXPECT_EQ(::stat(path.c_str(), &metadata), 0);
    return metadata.st_mode & 07777;
  }

  std::string project_;
};

TEST_F(ProjectDocumentsTest, ThirteenFilesAreRefusedBeforeAnyFileIsTouched) {
  std::vector<PersistedAttachment> batch;
  for (int i = 0; i < 13; ++i) batch.push_back(staged("f" + std::to_string(i), std::to_string(i)));
  auto imported = insert_project_documents(store(), "op-import", project_, batch);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().code, "project_document_count_invalid");
  EXPECT_FALSE(fs::exists(project_documents_folder(store())));
  EXPECT_TRUE(fs::exists(staging() / "f12"));
}

TEST_F(ProjectDocumentsTest, DuplicateContentGivesOneRowAndOnePrivateCopy) {
  auto imported = insert_project_documents(store(), "op-import", project_,
                                           {staged("a.txt", "same"), staged("b.txt", "same")});
  ASSERT_TRUE(imported) << imported.error().text();
  ASSERT_EQ(imported->value.size(), 1u);
  const ProjectDocumentRecord& document = imported->value.front();
  EXPECT_EQ(document.display_name, "a.txt");
  const fs::path folder = *project_document_storage_root(store(), project_);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / (document.document_id + ".blob")), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(staging() / "a.txt"));
  EXPECT_FALSE(fs::exists(staging() / "b.txt"));

  auto replay = replay_project_document_import(store(), "op-import");
  ASSERT_TRUE(replay) << replay.error().text();
  ASSERT_TRUE(*replay);
  EXPECT_TRUE((*replay)->receipt.replayed);
  EXPECT_EQ((*replay)->value, imported->value);
}

TEST_F(ProjectDocumentsTest, ACopyWithOtherBytesIsRefused) {
  auto first = insert_project_documents(store(), "op-1", project_, {staged("a.txt", "content")});
  ASSERT_TRUE(first) << first.error().text();
  const fs::path copy = *project_document_storage_root(store(), project_) /
                        (first->value.front().document_id + ".blob");
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << "tampered";
  auto again = insert_project_documents(store(), "op-2", project_, {staged("a.txt", "content")});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "project_document_private_copy_changed");
}

TEST_F(ProjectDocumentsTest, AReusedOperationIdRemovesOnlyTheCopiesItMoved) {
  auto first = insert_project_documents(store(), "op-1", project_, {staged("a.txt", "one")});
  ASSERT_TRUE(first) << first.error().text();
  auto reused = insert_project_documents(store(), "op-1", project_,
                                         {staged("a.txt", "one"), staged("b.txt", "two")});
  ASSERT_FALSE(reused);
  EXPECT_EQ(reused.error().code, "data_operation_conflict");
  const fs::path folder = *project_document_storage_root(store(), project_);
  EXPECT_TRUE(fs::exists(folder / (first->value.front().document_id + ".blob")));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ProjectDocumentsTest, AProjectIdThatWouldLeaveItsFolderIsRefused) {
  auto imported =
      insert_project_documents(store(), "op-1", "project_x/../../y", {staged("a.txt", "one")});
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().code, "data_invalid_field");
  EXPECT_EQ(imported.error().field_name, "projectId");
  EXPECT_FALSE(fs::exists(project_documents_folder(store())));
  EXPECT_FALSE(fs::exists(root_.folder.path() / "y"));
  EXPECT_TRUE(fs::exists(staging() / "a.txt"));
}

TEST_F(ProjectDocumentsTest, AnUnknownProjectGetsNoFolder) {
  auto imported =
      insert_project_documents(store(), "op-1", "project_unknown", {staged("a.txt", "one")});
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().code, "data_not_found");
  EXPECT_FALSE(fs::exists(project_documents_folder(store())));
}

TEST_F(ProjectDocumentsTest, ImportWritesSearchChunksWithTerms) {
  auto imported = insert_project_documents(store(), "op-1", project_, {staged("a.txt", "x")});
  ASSERT_TRUE(imported) << imported.error().text();
  std::string terms;
  auto read = with_connection(store(), [&](Connection& connection)
                                           -> std::expected<void, NativeDataError> {
    auto row = query_single_row(connection,
                                "SELECT semantic_terms_json FROM project_document_chunks",
                                [](const Statement& r) { return r.column_text(0); });
    if (row) terms = *row;
    return {};
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(terms, "[\"payment_term\",\"payment_term\",\"payment_term\",\"30.\"]");
}

}  // namespace
}  // namespace vask::data::store
