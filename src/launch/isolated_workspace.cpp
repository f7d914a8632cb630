#include "launch/isolated_workspace.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>
#include <utility>

#include "foundation/private_files.hpp"

namespace vask::launch {
namespace {

constexpr const char* kWorkspaceUnavailable = "workspace_unavailable";

const char* folder_prefix(WorkspaceKind kind) {
  switch (kind) {
    case WorkspaceKind::first_launch:
      return "vask-first-launch-";
    case WorkspaceKind::development_preview:
      return "vask-development-preview-";
    case WorkspaceKind::clean_setup:
      return "vask-clean-setup-";
  }
  return "vask-workspace-";
}

}  // namespace

std::optional<WorkspaceKind> requested_workspace(const LaunchOptions& options) {
  if (options.first_launch) return WorkspaceKind::first_launch;
  if (options.development_preview) return WorkspaceKind::development_preview;
  return std::nullopt;
}

foundation::Result<IsolatedWorkspace> IsolatedWorkspace::create(const platform::AppPaths& paths,
                                                                WorkspaceKind kind) {
  // Inside an isolated data root the temporary folder is ours to make; otherwise it is the user's
  // (or the system's shared /tmp) and its mode must not be touched.
  if (paths.isolated && !foundation::ensure_private_directory(paths.temp_dir)) {
    return foundation::fail(kWorkspaceUnavailable, "the temporary folder could not be made");
  }
  // mkdtemp makes the folder 0700 under a name nobody else can have claimed first.
  std::string pattern = (paths.temp_dir / (std::string(folder_prefix(kind)) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return foundation::fail(kWorkspaceUnavailable, "the isolated workspace could not be made");
  }
  std::filesystem::path folder(pattern);

  platform::AppPaths inside = paths;
  inside.data_root = folder;
  inside.cache_root = folder / "cache";
  inside.keychain_dir = folder / "keychain";
  inside.runtime_dir = folder / "runtime";
  inside.isolated = true;
  return IsolatedWorkspace(std::move(folder), std::move(inside));
}

IsolatedWorkspace::IsolatedWorkspace(std::filesystem::path folder, platform::AppPaths paths)
    : folder_(std::move(folder)), paths_(std::move(paths)) {}

IsolatedWorkspace::IsolatedWorkspace(IsolatedWorkspace&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), paths_(std::move(other.paths_)) {}

IsolatedWorkspace::~IsolatedWorkspace() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace vask::launch
