// Folder requests of the listing tools: whether the native folder picker must be shown before a
// proposal runs, and the folder and time limit of a registered "system.ls" call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "foundation/json.hpp"
#include "platform/paths.hpp"
#include "turns/tool_proposals/direct_file_requests.hpp"
#include "turns/tool_proposals/direct_paths.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

enum class FolderPickerDecision {
  not_needed,     // the request names its folder, or needs none
  choose_folder,  // the user picks the folder in the native picker, without a starting folder
};

// The decision for a listing that names its folder by `place` and `choose_folder`. An exact path
// is checked now (canonical_direct_directory with "~" expanded). Errors: InvalidArguments for a
// relative path without a location or not exactly one of location, exact path and picker; the
// exact path's errors.
ToolProposalResult<FolderPickerDecision> direct_folder_picker_request_from_home(
    const NativeHome& home, const DirectItemPlace& place, bool choose_folder);

// The decision for one proposal: "files.list" and a registered "system.ls" run are judged by
// their folder members; every other proposal needs no picker. Errors: native_home_directory's,
// InvalidArguments for arguments that do not read, and the decision's errors.
ToolProposalResult<FolderPickerDecision> direct_tool_proposal_folder_picker_request(
    const CapabilityToolProposal& proposal, const platform::Environment& environment);

struct DirectRegisteredLs {
  std::filesystem::path folder;  // canonical, inside home
  std::uint64_t timeout_ms = 0;
};

// Reads the arguments of a registered-tool run of "system.ls" and resolves its folder with
// direct_folder_path. Errors: InvalidArguments for arguments that do not read or another tool;
// native_home_directory's and direct_folder_path's errors.
ToolProposalResult<DirectRegisteredLs> resolve_direct_registered_ls(
    foundation::Json arguments, std::optional<std::string_view> request,
    const std::optional<std::filesystem::path>& picked, const platform::Environment& environment);

}  // namespace vask::turns::tool_proposals
