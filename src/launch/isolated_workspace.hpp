// The throw-away workspaces of `--first-launch` and `--development-preview`: a fresh private
// folder that stands in for the data root, the caches, the Keychain store and the runtime folder
// of one run, so that the run starts as if nothing had been set up and leaves the user's own data
// alone. The run that made a workspace removes it when it ends.
#pragma once

#include <filesystem>
#include <optional>

#include "foundation/error.hpp"
#include "launch/options.hpp"
#include "platform/paths.hpp"

namespace vask::launch {

// clean_setup is never a data root: --clean-setup keeps the user's data and only places the model
// root and the setup-journey state in the workspace folder.
enum class WorkspaceKind { first_launch, development_preview, clean_setup };

// The workspace the options ask for: first launch when both are given, none when neither is.
std::optional<WorkspaceKind> requested_workspace(const LaunchOptions& options);

class IsolatedWorkspace {
 public:
  // Makes a new 0700 folder "vask-first-launch-XXXXXX", "vask-development-preview-XXXXXX" or
  // "vask-clean-setup-XXXXXX" in
  // `paths.temp_dir` (created 0700 when missing inside an isolated data root). The workspace's
  // paths put data_root, cache_root, keychain_dir and runtime_dir inside that folder (created on
  // use, not here) and keep log_dir, downloads_dir and temp_dir of `paths`, so the text log
  // outlives the workspace.
  // Error "workspace_unavailable" when the folder cannot be made.
  static foundation::Result<IsolatedWorkspace> create(const platform::AppPaths& paths,
                                                      WorkspaceKind kind);

  IsolatedWorkspace(IsolatedWorkspace&& other) noexcept;
  IsolatedWorkspace& operator=(IsolatedWorkspace&&) = delete;
  IsolatedWorkspace(const IsolatedWorkspace&) = delete;
  IsolatedWorkspace& operator=(const IsolatedWorkspace&) = delete;
  // Removes the folder and everything in it; a failure to remove is ignored.
  ~IsolatedWorkspace();

  const std::filesystem::path& folder() const { return folder_; }
  const platform::AppPaths& paths() const { return paths_; }

 private:
  IsolatedWorkspace(std::filesystem::path folder, platform::AppPaths paths);

  std::filesystem::path folder_;  // empty once moved from
  platform::AppPaths paths_;
};

}  // namespace vask::launch
