#include "turns/tool_proposals/direct_paths.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

#include "execution/files/paths/home_confinement.hpp"
#include "execution/files/paths/sensitive_paths.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/requested_paths.hpp"

namespace vask::turns::tool_proposals {
namespace {

namespace fs = std::filesystem;
namespace files = execution::files;

std::unexpected<ToolProposalError> invalid_arguments() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}

std::unexpected<ToolProposalError> resolution_failed() {
  return std::unexpected(ToolProposalError::resolution_failed());
}

// Whether every "/"-separated step of `path` is a plain name (empty steps are skipped).
bool has_only_plain_steps(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    if (step == "." || step == "..") return false;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return true;
}

// A relative path below a special folder: non-empty, not absolute, plain names only.
bool is_plain_relative_path(std::string_view path) {
  return !path.empty() && !path.starts_with('/') && has_only_plain_steps(path);
}

bool is_absolute_without_dot_steps(const fs::path& path) {
  return path.is_absolute() && has_only_plain_steps(path.native());
}

// Confines `path` to home. A malformed path is the model's fault (InvalidArguments); every other
// refusal (outside home, sensitive, unresolvable) is ResolutionFailed.
ToolProposalResult<files::ConfinedPath> confined(
    const NativeHome& home, const fs::path& path,
    files::FinalLink final_link = files::FinalLink::followed) {
  files::FileResult<files::ConfinedPath> result =
      files::confine_path_to_home(path.native(), home.folders, false, final_link);
  if (result) return std::move(*result);
  if (result.error().code == files::kFilesPathInvalid) return invalid_arguments();
  return resolution_failed();
}

bool is_existing_folder(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool same_components(const fs::path& a, const fs::path& b) {
  return files::path_is_within(a, b) && files::path_is_within(b, a);
}

const fs::path& configured_folder(const NativeHome& home, NativeSpecialFolder folder) {
  switch (folder) {
    case NativeSpecialFolder::desktop:
      return home.user_folders.desktop;
    case NativeSpecialFolder::documents:
      return home.user_folders.documents;
    case NativeSpecialFolder::downloads:
      return home.user_folders.downloads;
    case NativeSpecialFolder::home:
      break;
  }
  return home.folders.home;
}

}  // namespace

ToolProposalResult<NativeHome> native_home_directory(const platform::Environment& environment) {
  files::FileResult<files::HomeFolders> folders = files::HomeFolders::resolve(environment);
  if (!folders) return resolution_failed();
  foundation::Result<platform::UserFolders> user_folders =
      platform::resolve_user_folders(environment);
  if (!user_folders) return resolution_failed();
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(folders->home.c_str(), nullptr),
                                                        &std::free);
  if (!canonical) return resolution_failed();
  fs::path home(canonical.get());
  if (!is_existing_folder(home) || home == home.root_path()) return resolution_failed();
  folders->home = std::move(home);
  return NativeHome{std::move(*folders), std::move(*user_folders)};
}

ToolProposalResult<fs::path> expand_direct_home_path(const fs::path& home, std::string_view path) {
  if (!foundation::is_valid_utf8(path)) return invalid_arguments();
  if (path == "~") return home;
  if (!path.starts_with("~/")) return fs::path(path);
  const std::string_view rest = path.substr(2);
  if (rest.starts_with('/') || !has_only_plain_steps(rest)) return invalid_arguments();
  fs::path expanded = home;
  if (!rest.empty()) expanded /= fs::path(rest);
  return expanded;
}

ToolProposalResult<fs::path> native_special_folder_base(const NativeHome& home,
                                                        NativeSpecialFolder folder) {
  const fs::path& candidate = configured_folder(home, folder);
  files::FileResult<files::ConfinedPath> base =
      files::confine_path_to_home(candidate.native(), home.folders, false);
  if (!base || !base->exists || !is_existing_folder(base->canonical)) return resolution_failed();
  return std::move(base->canonical);
}

ToolProposalResult<fs::path> canonical_direct_directory(const NativeHome& home,
                                                        std::string_view path, bool expand_home) {
  fs::path requested(path);
  if (expand_home) {
    ToolProposalResult<fs::path> expanded = expand_direct_home_path(home.folders.home, path);
    if (!expanded) return expanded;
    requested = std::move(*expanded);
  }
  if (!is_absolute_without_dot_steps(requested)) return invalid_arguments();
  ToolProposalResult<files::ConfinedPath> folder = confined(home, requested);
  if (!folder) return std::unexpected(folder.error());
  if (!folder->exists) return resolution_failed();
  // The named entry itself must be a folder, not a link to one.
  struct stat entry {};
  if (::lstat(requested.c_str(), &entry) != 0) return resolution_failed();
  if (!S_ISDIR(entry.st_mode) || !is_existing_folder(folder->canonical)) return invalid_arguments();
  return std::move(folder->canonical);
}

ToolProposalResult<fs::path> direct_file_item_path(const NativeHome& home,
                                                   const DirectItemPlace& place,
                                                   std::optional<std::string_view> request,
                                                   files::FinalLink final_link) {
  const bool location_form = place.location && place.relative_path && !place.exact_path;
  const bool exact_form = place.exact_path && !place.location && !place.relative_path;
  if (!location_form && !exact_form) return invalid_arguments();
  const std::string& written = location_form ? *place.relative_path : *place.exact_path;
  if (!request || !prompt_contains_exact_path(*request, written)) return invalid_arguments();

  fs::path item;
  if (location_form) {
    if (!is_plain_relative_path(written)) return invalid_arguments();
    ToolProposalResult<fs::path> base = native_special_folder_base(home, *place.location);
    if (!base) return base;
    item = *base / fs::path(written).relative_path();
  } else {
    ToolProposalResult<fs::path> expanded = expand_direct_home_path(home.folders.home, written);
    if (!expanded) return expanded;
    if (!is_absolute_without_dot_steps(*expanded)) return invalid_arguments();
    item = std::move(*expanded);
  }
  ToolProposalResult<files::ConfinedPath> result = confined(home, item, final_link);
  if (!result) return std::unexpected(result.error());
  return std::move(result->canonical);
}

ToolProposalResult<fs::path> direct_folder_path(const NativeHome& home,
                                                const DirectItemPlace& place, bool choose_folder,
                                                std::optional<std::string_view> request,
                                                const std::optional<fs::path>& picked) {
  const int forms =
      int(place.location.has_value()) + int(place.exact_path.has_value()) + int(choose_folder);
  if (forms != 1 || (place.relative_path && !place.location)) return invalid_arguments();

  if (place.location) {
    ToolProposalResult<fs::path> base = native_special_folder_base(home, *place.location);
    if (!base) return base;
    if (picked) {
      ToolProposalResult<fs::path> chosen =
          canonical_direct_directory(home, picked->native(), false);
      if (!chosen) return chosen;
      if (!same_components(*chosen, *base)) return invalid_arguments();
    }
    fs::path candidate = *base;
    if (place.relative_path) {
      if (!is_plain_relative_path(*place.relative_path)) return invalid_arguments();
      candidate /= fs::path(*place.relative_path).relative_path();
    }
    ToolProposalResult<files::ConfinedPath> folder = confined(home, candidate);
    if (!folder) return std::unexpected(folder.error());
    if (!folder->exists) return resolution_failed();
    if (!is_existing_folder(folder->canonical) ||
        !files::path_is_within(folder->canonical, *base)) {
      return invalid_arguments();
    }
    return std::move(folder->canonical);
  }

  if (place.exact_path) {
    if (!request || !prompt_contains_exact_path(*request, *place.exact_path)) {
      return invalid_arguments();
    }
    ToolProposalResult<fs::path> folder = canonical_direct_directory(home, *place.exact_path, true);
    if (!folder || !picked) return folder;
    ToolProposalResult<fs::path> chosen = canonical_direct_directory(home, picked->native(), false);
    if (!chosen) return chosen;
    if (!same_components(*chosen, *folder)) return invalid_arguments();
    return folder;
  }

  if (!picked) {
    return std::unexpected(ToolProposalError::native_selection_required("files.list"));
  }
  return canonical_direct_directory(home, picked->native(), false);
}

bool is_file_capability(std::string_view capability_id) {
  constexpr std::array<std::string_view, 6> kFileCapabilities = {
      "files.read",  "files.list",  "files.move",
      "files.write", "files.trash", "files.delete_permanently"};
  for (std::string_view id : kFileCapabilities) {
    if (id == capability_id) return true;
  }
  return false;
}

ToolProposalResult<foundation::Json> inject_trusted_root(foundation::Json arguments,
                                                         const std::optional<fs::path>& root,
                                                         std::string_view key) {
  if (!root) return arguments;
  if (!arguments.is_object() || arguments.contains(key)) return invalid_arguments();
  ToolProposalResult<std::string> text = trusted_root_string(*root);
  if (!text) return std::unexpected(text.error());
  arguments[std::string(key)] = std::move(*text);
  return arguments;
}

ToolProposalResult<std::string> trusted_root_string(const fs::path& root) {
  if (root.empty() || !foundation::is_valid_utf8(root.native())) {
    return std::unexpected(ToolProposalError::native_path_unavailable());
  }
  return root.native();
}

}  // namespace vask::turns::tool_proposals
