#include "launch/isolated_workspace.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "support/temp_dir.hpp"

namespace vask::launch {
namespace {

namespace fs = std::filesystem;

platform::AppPaths isolated_paths(const fs::path& root) {
  auto paths = platform::resolve_app_paths(
      platform::Environment({{"VASK_ZELK2_ISOLATED_DATA_ROOT", root.string()}}));
  EXPECT_TRUE(paths.has_value());
  return *paths;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(IsolatedWorkspaceTest, FirstLaunchWinsOverDevelopmentPreview) {
  LaunchOptions options;
  EXPECT_EQ(requested_workspace(options), std::nullopt);
  options.development_preview = true;
  EXPECT_EQ(requested_workspace(options), WorkspaceKind::development_preview);
  options.first_launch = true;
  EXPECT_EQ(requested_workspace(options), WorkspaceKind::first_launch);
}

TEST(IsolatedWorkspaceTest, HoldsTheDataOfOneRunAndIsRemovedWithIt) {
  test_support::TempDir dir;
  const platform::AppPaths outer = isolated_paths(dir.path() / "root");
  fs::path folder;
  {
    auto workspace = IsolatedWorkspace::create(outer, WorkspaceKind::development_preview);
    ASSERT_TRUE(workspace.has_value()) << workspace.error().message;
    IsolatedWorkspace moved = std::move(*workspace);
    folder = moved.folder();

    EXPECT_EQ(folder.parent_path(), outer.temp_dir);
    EXPECT_TRUE(folder.filename().string().starts_with("vask-development-preview-"));
    EXPECT_EQ(mode_of(folder), 0700u);
    const platform::AppPaths& inside = moved.paths();
    EXPECT_EQ(inside.data_root, folder);
    for (const fs::path& path : {inside.cache_root, inside.keychain_dir, inside.runtime_dir}) {
      EXPECT_EQ(path.parent_path(), folder) << path;
    }
    EXPECT_EQ(inside.log_dir, outer.log_dir) << "the text log outlives the workspace";
    fs::create_directories(inside.keychain_dir);
  }
  EXPECT_FALSE(fs::exists(folder)) << "the workspace goes with its owner";
}

TEST(IsolatedWorkspaceTest, LeavesASharedTemporaryFolderAsItIs) {
  test_support::TempDir dir;
  const fs::path shared = dir.path() / "shared-tmp";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  platform::AppPaths outer = isolated_paths(dir.path() / "root");
  outer.temp_dir = shared;
  outer.isolated = false;

  auto workspace = IsolatedWorkspace::create(outer, WorkspaceKind::first_launch);

  ASSERT_TRUE(workspace.has_value());
  EXPECT_EQ(mode_of(shared), 01777u);
  EXPECT_TRUE(workspace->folder().filename().string().starts_with("vask-first-launch-"));
}

}  // namespace
}  // namespace vask::launch
