#include "data/store/projects/project_deletion.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_fixture.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/store/projects/project_queries.hpp"
#include "data/store/projects/project_scratchpad_store.hpp"

namespace vask::data::store {
namespace {

namespace fs = std::filesystem;
using store_test::ProjectStoreTest;

class ProjectDeletionTest : public ProjectStoreTest {
 protected:
  // A project with a chat, an artifact, a document row with a chunk, and a private folder.
  ProjectRecord populated() {
    ProjectRecord project = create("op-create");
    const std::string& id = project.project_id;
    exec("INSERT INTO chat_sessions(session_id,project_id,title,title_source,created_at_ms,"
         "updated_at_ms) VALUES('chat_1','" + id + "','','untitled',1,1);"
         "INSERT INTO artifacts(artifact_id,project_id,session_id,kind,display_name,"
         "canonical_path,byte_length,sha256,verification_state,created_at_ms,verified_at_ms) "
         "VALUES('artifact_1','" + id + "','chat_1','txt','a.txt','/tmp/a.txt',1,'" +
         std::string(64, 'a') + "','verified',1,1);"
         "INSERT INTO project_documents VALUES('project_document_1','" + id +
         "','d.txt','/p/1.blob','text/plain','text',1,'" + std::string(64, 'b') +
         "','complete','x','{}',1,1);"
         "INSERT INTO project_document_chunks VALUES('project_chunk_1','" + id +
         "','project_document_1',0,1,'h','x','" + std::string(64, 'c') + "','[]','[]',1);");
    auto folder = project_document_storage_root(store(), id);
    EXPECT_TRUE(folder);
    fs::create_directories(*folder);
    std::ofstream(*folder / "copy.blob") << "bytes";
    return project;
  }

  std::int64_t count(const std::string& sql) {
    std::int64_t value = -1;
    auto read = with_connection(store(), [&](Connection& connection)
                                             -> std::expected<void, NativeDataError> {
      auto row = query_single_row(connection, sql,
                                  [](const Statement& r) { return r.column_i64(0); });
      if (row) value = *row;
      return {};
    });
    EXPECT_TRUE(read);
    return value;
  }
};

TEST_F(ProjectDeletionTest, StageHidesUndoRestoresWithTheScratchpad) {
  ProjectRecord project = populated();
  auto staged =
      stage_project_deletion(store(), DeleteProjectRequest{"op-stage", project.project_id});
  ASSERT_TRUE(staged) << staged.error().text();
  EXPECT_EQ(staged->value.purge_after_ms, staged->value.deleted_at_ms + 10'000);
  EXPECT_TRUE(list_projects(store(), true)->empty());
  auto twice =
      stage_project_deletion(store(), DeleteProjectRequest{"op-stage-2", project.project_id});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().code, "data_conflict");

  auto undone = undo_project_deletion(store(), DeleteProjectRequest{"op-undo", project.project_id});
  ASSERT_TRUE(undone) << undone.error().text();
  EXPECT_EQ(undone->value.conversation_count, 1u);
  EXPECT_EQ(list_projects(store(), false)->size(), 1u);
  EXPECT_TRUE(get_project_scratchpad(store(), project.project_id));

  auto again = undo_project_deletion(store(), DeleteProjectRequest{"op-undo-2", project.project_id});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().entity_kind, "recoverable_project_deletion");
}

TEST_F(ProjectDeletionTest, CommitRemovesTheProjectsOwnRowsAndFolderAndKeepsItsWork) {
  ProjectRecord project = populated();
  const std::string& id = project.project_id;
  auto unstaged = commit_project_deletion(store(), DeleteProjectRequest{"op-commit-0", id});
  ASSERT_FALSE(unstaged);
  EXPECT_EQ(unstaged.error().entity_kind, "recoverable_project_deletion");

  ASSERT_TRUE(stage_project_deletion(store(), DeleteProjectRequest{"op-stage", id}));
  auto committed = commit_project_deletion(store(), DeleteProjectRequest{"op-commit", id});
  ASSERT_TRUE(committed) << committed.error().text();
  EXPECT_EQ(committed->value, id);
  EXPECT_FALSE(fs::exists(*project_document_storage_root(store(), id)));
  EXPECT_EQ(count("SELECT count(*) FROM project_scratchpads"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM project_documents"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM project_document_chunks"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chat_sessions WHERE project_id IS NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM artifacts WHERE project_id IS NULL"), 1);

  auto replayed = commit_project_deletion(store(), DeleteProjectRequest{"op-commit", id});
  ASSERT_TRUE(replayed) << replayed.error().text();
  EXPECT_TRUE(replayed->receipt.replayed);
  auto gone = get_project(store(), id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "data_not_found");
}

TEST_F(ProjectDeletionTest, OrphanFoldersAreRemovedWithoutFollowingLinks) {
  ProjectRecord kept = create("op-kept");
  const fs::path parent = project_documents_folder(store());
  const fs::path outside = root_.folder.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "target.txt") << "keep me";
  fs::create_directories(parent / kept.project_id);
  fs::create_directories(parent / "project_gone");
  fs::create_symlink(outside, parent / "project_gone" / "link");
  fs::create_symlink(outside, parent / "project_link");

  auto failures = remove_orphan_project_document_folders(store());
  ASSERT_TRUE(failures) << failures.error().text();
  EXPECT_EQ(*failures, 0u);
  EXPECT_TRUE(fs::exists(parent / kept.project_id));
  EXPECT_FALSE(fs::exists(fs::symlink_status(parent / "project_gone")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(parent / "project_link")));
  EXPECT_EQ(root_.file_bytes(outside / "target.txt"), "keep me");
}

}  // namespace
}  // namespace vask::data::store
