#include "turns/tool_proposals/direct_folder_requests.hpp"

#include <utility>

#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::string_view kSystemLs = "system.ls";

// Reads the home and the request, then decides.
template <class Request>
ToolProposalResult<FolderPickerDecision> decide_for(const foundation::Json& arguments,
                                                    const platform::Environment& environment,
                                                    bool only_for_system_ls) {
  ToolProposalResult<NativeHome> home = native_home_directory(environment);
  if (!home) return std::unexpected(home.error());
  ToolProposalResult<Request> request = from_arguments<Request>(arguments);
  if (!request) return std::unexpected(request.error());
  if constexpr (requires { request->tool_id; }) {
    if (only_for_system_ls && request->tool_id != kSystemLs) {
      return FolderPickerDecision::not_needed;
    }
  }
  return direct_folder_picker_request_from_home(*home, *request, request->choose_folder);
}

}  // namespace

ToolProposalResult<FolderPickerDecision> direct_folder_picker_request_from_home(
    const NativeHome& home, const DirectItemPlace& place, bool choose_folder) {
  if (place.relative_path && !place.location) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  const int forms =
      int(place.location.has_value()) + int(place.exact_path.has_value()) + int(choose_folder);
  if (forms != 1) return std::unexpected(ToolProposalError::invalid_arguments());
  if (choose_folder) return FolderPickerDecision::choose_folder;
  if (place.location) return FolderPickerDecision::not_needed;
  ToolProposalResult<std::filesystem::path> folder =
      canonical_direct_directory(home, *place.exact_path, true);
  if (!folder) return std::unexpected(folder.error());
  return FolderPickerDecision::not_needed;
}

ToolProposalResult<FolderPickerDecision> direct_tool_proposal_folder_picker_request(
    const CapabilityToolProposal& proposal, const platform::Environment& environment) {
  if (proposal.capability_id == "system.registered_tool.run") {
    return decide_for<DirectRegisteredLsRequest>(proposal.arguments, environment, true);
  }
  if (proposal.capability_id == "files.list") {
    return decide_for<DirectFileListRequest>(proposal.arguments, environment, false);
  }
  return FolderPickerDecision::not_needed;
}

ToolProposalResult<DirectRegisteredLs> resolve_direct_registered_ls(
    foundation::Json arguments, std::optional<std::string_view> request,
    const std::optional<std::filesystem::path>& picked, const platform::Environment& environment) {
  ToolProposalResult<DirectRegisteredLsRequest> ls =
      from_arguments<DirectRegisteredLsRequest>(std::move(arguments));
  if (!ls) return std::unexpected(ls.error());
  if (ls->tool_id != kSystemLs) return std::unexpected(ToolProposalError::invalid_arguments());
  ToolProposalResult<NativeHome> home = native_home_directory(environment);
  if (!home) return std::unexpected(home.error());
  ToolProposalResult<std::filesystem::path> folder =
      direct_folder_path(*home, *ls, ls->choose_folder, request, picked);
  if (!folder) return std::unexpected(folder.error());
  return DirectRegisteredLs{std::move(*folder), ls->timeout_ms};
}

}  // namespace vask::turns::tool_proposals
