// The application's store opening commits project deletions whose undo window has passed and
// removes project document folders that no project names, following no link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/commands/invoke_session.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_queries.hpp"
#include "data/store/store_fixture.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/internal/store_opening.hpp"
#include "platform/paths.hpp"

namespace vask::lib {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

TEST(ProjectStoreOpeningTest, AnExpiredStagingIsCommittedAndOrphanFoldersGo) {
  test_support::ProgramSandbox sandbox;
  std::string id;
  {
    data::commands::test::InvokeSession session(sandbox);
    id = session.ok("create_project",
                    Json{{"request", {{"operationId", "op-create"}, {"name", "Old"}}}})
             ["value"]["projectId"];
    session.ok("stage_project_deletion",
               Json{{"request", {{"operationId", "op-stage"}, {"projectId", id}}}});
  }
  auto paths = platform::resolve_app_paths(platform::Environment(
      {{"VASK_ZELK2_ISOLATED_DATA_ROOT", sandbox.data_root().string()}}));
  ASSERT_TRUE(paths.has_value());
  const fs::path outside = sandbox.home() / "outside.txt";
  std::ofstream(outside) << "keep me";
  fs::path staged_folder;
  fs::path orphan_folder;
  {
    auto store = open_application_store(*paths, nullptr);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    // Still inside its window: the opening kept it.
    ASSERT_TRUE(data::store::get_project(*store, id).has_value());
    data::store::store_test::execute_or_fail(
        *store, "UPDATE recoverable_project_deletions SET deleted_at_ms=0,purge_after_ms=1");
    staged_folder = *data::store::project_document_storage_root(*store, id);
    orphan_folder = data::store::project_documents_folder(*store) / "project_orphan";
  }
  for (const fs::path& folder : {staged_folder, orphan_folder}) {
    fs::create_directories(folder);
    fs::create_symlink(outside, folder / "link");
  }

  auto reopened = open_application_store(*paths, nullptr);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  auto gone = data::store::get_project(*reopened, id);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, "data_not_found");
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged_folder)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(orphan_folder)));
  std::ifstream kept(outside);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace vask::lib
