// Turning the places a model names into canonical paths inside the user's home: a special folder
// with a relative path, an exact path the user wrote in the request, or a folder the user picked.
// A path is taken only when the user's own words or the folder picker chose it; every result is
// canonical (links resolved, except a final link that a changing tool acts on itself), inside
// the canonical home and outside its sensitive entries.
// Nothing on disk is changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "execution/files/paths/home_confinement.hpp"
#include "execution/files/paths/home_folders.hpp"
#include "foundation/json.hpp"
#include "platform/paths.hpp"
#include "turns/tool_proposals/direct_file_requests.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The user's home as the path rules see it.
struct NativeHome {
  execution::files::HomeFolders folders;  // `home` canonical
  platform::UserFolders user_folders;     // as configured, not yet checked
};

// HOME canonicalised (an existing folder that is not the file-system root), the application's
// private folders and the user's special folders. Errors: ResolutionFailed.
ToolProposalResult<NativeHome> native_home_directory(const platform::Environment& environment);

// "~" is `home`; "~/" followed by plain names is that path under `home`; any other text is
// returned as it is. Errors: InvalidArguments for text that is not UTF-8 and for a "~/" path with
// a root, ".." or "." step.
ToolProposalResult<std::filesystem::path> expand_direct_home_path(const std::filesystem::path& home,
                                                                  std::string_view path);

// The canonical folder of `folder`: home itself, or the user's Desktop, Documents or Downloads
// folder. Errors: ResolutionFailed when it is missing, not a folder, outside home or sensitive.
ToolProposalResult<std::filesystem::path> native_special_folder_base(const NativeHome& home,
                                                                     NativeSpecialFolder folder);

// The canonical folder `path` names (with "~" expanded when `expand_home`). Errors:
// InvalidArguments for a path that is not absolute, has "." or ".." steps, is itself a symbolic
// link or is not a folder; ResolutionFailed when it is missing, cannot be resolved, lies outside
// home or in a sensitive entry.
ToolProposalResult<std::filesystem::path> canonical_direct_directory(const NativeHome& home,
                                                                     std::string_view path,
                                                                     bool expand_home);

// The canonical path of the one file item `place` names: a location with a relative path, or an
// exact path alone; either path must stand in `request` (prompt_contains_exact_path). With
// FinalLink::followed a link in the last place is resolved and the item itself need not exist (a
// new item is resolved through its longest existing folder); with FinalLink::kept, for a tool
// that changes the item, a link there is the item (the folder holding it is canonical and must
// exist), so no change reaches the link's target. Errors:
// InvalidArguments for a wrong combination, a path not in the request, a relative path that is
// empty, absolute or has a "." or ".." step, an exact path that is not absolute; ResolutionFailed
// as for native_special_folder_base, and for an item outside home or in a sensitive entry.
ToolProposalResult<std::filesystem::path> direct_file_item_path(
    const NativeHome& home, const DirectItemPlace& place, std::optional<std::string_view> request,
    execution::files::FinalLink final_link);

// The canonical folder of a listing: exactly one of a location (with an optional relative path),
// an exact path that stands in `request`, or the folder picker (`choose_folder`); a folder the
// user `picked` must agree with a location or exact path. Errors: InvalidArguments for a wrong
// combination, a path not in the request, a picked folder that disagrees, a folder outside its
// special folder; NativeSelectionRequired ("files.list") when the picker must be shown first;
// canonical_direct_directory's and native_special_folder_base's errors.
ToolProposalResult<std::filesystem::path> direct_folder_path(
    const NativeHome& home, const DirectItemPlace& place, bool choose_folder,
    std::optional<std::string_view> request, const std::optional<std::filesystem::path>& picked);

// Exactly "files.read", "files.list", "files.move", "files.write", "files.trash" and
// "files.delete_permanently".
bool is_file_capability(std::string_view capability_id);

// `arguments` with the member `key` holding `root` appended; unchanged without a root. Errors:
// InvalidArguments when `arguments` is not an object or already has `key` (a trusted root never
// comes from the model); NativePathUnavailable when `root` is empty or not UTF-8.
ToolProposalResult<foundation::Json> inject_trusted_root(
    foundation::Json arguments, const std::optional<std::filesystem::path>& root,
    std::string_view key);

// `root` as text. Errors: NativePathUnavailable when it is empty or not UTF-8.
ToolProposalResult<std::string> trusted_root_string(const std::filesystem::path& root);

}  // namespace vask::turns::tool_proposals
