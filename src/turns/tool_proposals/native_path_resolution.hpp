// The turn path's entry into resolution: normalises the model's arguments against the user's own
// words, rewrites the file capabilities' location-based arguments into absolute paths confined to
// the canonical home, resolves a registered "system.ls" folder, chooses the trusted root, derives
// the action id and idempotency key, and hands over to the capability families.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.hpp"
#include "routing/capability_manifest.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::uint64_t kMaxDirectWriteBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kMaxDirectReadBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kMaxDirectListEntries = 10000;

struct NativePathResolutionInputs {
  std::string turn_id;
  std::uint64_t proposal_number = 0;
  std::optional<std::string> session_id;
  std::string goal_id;
  std::filesystem::path artifact_state_root;
  std::optional<std::string> user_request;
  std::optional<std::filesystem::path> picked_folder;
};

// Resolves one accepted proposal of a chat turn, in order:
//  - with a user request, the arguments are normalised again; arguments that changed are checked
//    again against the capability's model-facing schema (its error; CapabilityUnavailable for an
//    unregistered capability);
//  - "artifacts.export" needs a native selection: NativeSelectionRequired;
//  - "files.list", "files.read", "files.write", "files.move", "files.trash" and
//    "files.delete_permanently" get the file tools' own request ({path, maxEntries}, {path,
//    maxBytes}, {path, content}, {sourcePath, destinationPath}, {path}) with canonical paths
//    inside home (the path rules' errors; InvalidArguments for an unreadable request or a bound
//    out of range; ResolutionFailed for an unusable home or a path that is not UTF-8);
//  - a registered "system.ls" run gets its folder resolved;
//  - the artifact state root is the trusted root of "apple.mail.send", "computer.upload",
//    "artifacts.create", "code.apply_patch" and "system.registered_tool.run", the Downloads folder
//    that of the two office deliverables;
//  - the action id is "action-<number>" and the idempotency key "<turn id>/action-<number>".
// The family's result is returned unchanged. `environment` supplies HOME.
ToolProposalResult<ResolvedToolProposal> resolve_tool_proposal_for_turn_with_native_paths(
    CapabilityToolProposal proposal, const NativePathResolutionInputs& inputs,
    const routing::CapabilityManifest& manifest, const platform::Environment& environment,
    const DeliverableArgumentModels& models, const CapabilityFamilyPorts& ports);

}  // namespace vask::turns::tool_proposals
