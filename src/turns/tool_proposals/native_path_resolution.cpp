#include "turns/tool_proposals/native_path_resolution.hpp"

#include <system_error>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/argument_schema_validation.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/direct_file_requests.hpp"
#include "turns/tool_proposals/direct_paths.hpp"
#include "turns/tool_proposals/direct_turn_model_schema.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
namespace fs = std::filesystem;

std::unexpected<ToolProposalError> invalid_arguments() {
  return std::unexpected(ToolProposalError::invalid_arguments());
}
std::unexpected<ToolProposalError> resolution_failed() {
  return std::unexpected(ToolProposalError::resolution_failed());
}

ToolProposalResult<std::string> path_text(const fs::path& path) {
  if (!foundation::is_valid_utf8(path.native())) return resolution_failed();
  return path.native();
}

// The canonical home again, which must still be a folder.
ToolProposalResult<fs::path> canonical_home_again(const NativeHome& home) {
  std::error_code error;
  fs::path canonical = fs::canonical(home.folders.home, error);
  if (error || !fs::is_directory(canonical, error) || error) return resolution_failed();
  return canonical;
}

// A read follows a link in the last place of its path; the tools that change an item act on
// the link itself, never on what it points to.
template <class Request>
ToolProposalResult<std::string> item_text(const platform::Environment& environment,
                                          const Request& place, std::optional<std::string_view> request,
                                          execution::files::FinalLink final_link) {
  auto home = native_home_directory(environment);
  if (!home) return std::unexpected(home.error());
  auto path = direct_file_item_path(*home, place, request, final_link);
  if (!path) return std::unexpected(path.error());
  return path_text(*path);
}

// The file tools' own request for a natively resolved file capability.
ToolProposalResult<Json> native_file_arguments(const CapabilityToolProposal& proposal,
                                               const NativePathResolutionInputs& inputs,
                                               const platform::Environment& environment) {
  const std::optional<std::string_view> request =
      inputs.user_request ? std::optional<std::string_view>(*inputs.user_request) : std::nullopt;
  Json rewritten = Json::object();
  const std::string& id = proposal.capability_id;
  constexpr execution::files::FinalLink kept = execution::files::FinalLink::kept;
  if (id == "files.write") {
    auto write = from_arguments<DirectFileWriteRequest>(proposal.arguments);
    if (!write) return std::unexpected(write.error());
    if (write->content.size() > kMaxDirectWriteBytes) return invalid_arguments();
    auto path = item_text(environment, *write, request, kept);
    if (!path) return std::unexpected(path.error());
    rewritten["path"] = std::move(*path);
    rewritten["content"] = std::move(write->content);
  } else if (id == "files.trash" || id == "files.delete_permanently") {
    auto trash = from_arguments<DirectFileTrashRequest>(proposal.arguments);
    if (!trash) return std::unexpected(trash.error());
    auto path = item_text(environment, *trash, request, kept);
    if (!path) return std::unexpected(path.error());
    rewritten["path"] = std::move(*path);
  } else if (id == "files.read") {
    auto read = from_arguments<DirectFileReadRequest>(proposal.arguments);
    if (!read) return std::unexpected(read.error());
    if (read->max_bytes < 1 || read->max_bytes > kMaxDirectReadBytes) return invalid_arguments();
    auto path = item_text(environment, *read, request,
                          execution::files::FinalLink::followed);
    if (!path) return std::unexpected(path.error());
    rewritten["path"] = std::move(*path);
    rewritten["maxBytes"] = read->max_bytes;
  } else if (id == "files.list") {
    auto list = from_arguments<DirectFileListRequest>(proposal.arguments);
    if (!list) return std::unexpected(list.error());
    auto home = native_home_directory(environment);
    if (!home) return std::unexpected(home.error());
    if (list->max_entries < 1 || list->max_entries > kMaxDirectListEntries) {
      return invalid_arguments();
    }
    auto canonical = canonical_home_again(*home);
    if (!canonical) return std::unexpected(canonical.error());
    home->folders.home = std::move(*canonical);
    auto folder =
        direct_folder_path(*home, *list, list->choose_folder, request, inputs.picked_folder);
    if (!folder) return std::unexpected(folder.error());
    auto path = path_text(*folder);
    if (!path) return std::unexpected(path.error());
    rewritten["path"] = std::move(*path);
    rewritten["maxEntries"] = list->max_entries;
  } else {
    auto move = from_arguments<DirectFileMoveRequest>(proposal.arguments);
    if (!move) return std::unexpected(move.error());
    auto source = item_text(environment, move->source(), request, kept);
    if (!source) return std::unexpected(source.error());
    auto destination = item_text(environment, move->destination(), request, kept);
    if (!destination) return std::unexpected(destination.error());
    rewritten["sourcePath"] = std::move(*source);
    rewritten["destinationPath"] = std::move(*destination);
  }
  return rewritten;
}

bool is_natively_rewritten(std::string_view capability_id) {
  return capability_id == "files.list" || capability_id == "files.read" ||
         capability_id == "files.write" || capability_id == "files.move" ||
         capability_id == "files.trash" || capability_id == "files.delete_permanently";
}

ToolProposalStatus normalize_against_request(CapabilityToolProposal& proposal,
                                             std::string_view user_request,
                                             const routing::CapabilityManifest& manifest,
                                             const DeliverableArgumentModels& models) {
  const Json before = proposal.arguments;
  const std::string model_text = foundation::write_compact_json(proposal.arguments);
  if (auto normalized =
          normalize_model_authored_tool_arguments(proposal, user_request, model_text, models);
      !normalized) {
    return normalized;
  }
  if (foundation::json_equal(before, proposal.arguments)) return {};
  const routing::CapabilityDescriptor* descriptor = manifest.get(proposal.capability_id);
  if (descriptor == nullptr) {
    return std::unexpected(ToolProposalError::capability_unavailable(proposal.capability_id));
  }
  auto schema =
      direct_turn_model_schema(proposal.capability_id, descriptor->downstream_model_schema);
  if (!schema) return std::unexpected(schema.error());
  return validate_object_schema(proposal.arguments, *schema);
}

ToolProposalResult<std::optional<fs::path>> trusted_root(const CapabilityToolProposal& proposal,
                                                         const NativePathResolutionInputs& inputs,
                                                         const platform::Environment& environment) {
  const std::string& id = proposal.capability_id;
  if (id == "apple.mail.send" || id == "computer.upload" || id == "artifacts.create" ||
      id == "code.apply_patch" || id == "system.registered_tool.run") {
    return inputs.artifact_state_root;
  }
  if (id != "deliverables.export_executive_docx" && id != "deliverables.export_financial_xlsx") {
    return std::nullopt;
  }
  auto home = native_home_directory(environment);
  if (!home) return std::unexpected(home.error());
  auto canonical = canonical_home_again(*home);
  if (!canonical) return std::unexpected(canonical.error());
  home->folders.home = std::move(*canonical);
  auto downloads = native_special_folder_base(*home, NativeSpecialFolder::downloads);
  if (!downloads) return std::unexpected(downloads.error());
  return std::move(*downloads);
}

}  // namespace

ToolProposalResult<ResolvedToolProposal> resolve_tool_proposal_for_turn_with_native_paths(
    CapabilityToolProposal proposal, const NativePathResolutionInputs& inputs,
    const routing::CapabilityManifest& manifest, const platform::Environment& environment,
    const DeliverableArgumentModels& models, const CapabilityFamilyPorts& ports) {
  if (inputs.user_request) {
    if (auto normalized = normalize_against_request(proposal, *inputs.user_request, manifest, models);
        !normalized) {
      return std::unexpected(normalized.error());
    }
  }
  if (proposal.capability_id == "artifacts.export") {
    return std::unexpected(ToolProposalError::native_selection_required("artifacts.export"));
  }

  ToolProposalResolutionContext context;
  if (is_natively_rewritten(proposal.capability_id)) {
    auto rewritten = native_file_arguments(proposal, inputs, environment);
    if (!rewritten) return std::unexpected(rewritten.error());
    proposal.arguments = std::move(*rewritten);
  } else {
    if (proposal.capability_id == "system.registered_tool.run" && proposal.arguments.is_object()) {
      const auto tool = proposal.arguments.find("toolId");
      if (tool != proposal.arguments.end() && *tool == "system.ls") {
        const std::optional<std::string_view> request =
            inputs.user_request ? std::optional<std::string_view>(*inputs.user_request)
                                : std::nullopt;
        auto listing = resolve_direct_registered_ls(proposal.arguments, request,
                                                    inputs.picked_folder, environment);
        if (!listing) return std::unexpected(listing.error());
        context.resolved_registered_listing = std::move(*listing);
      }
    }
    auto root = trusted_root(proposal, inputs, environment);
    if (!root) return std::unexpected(root.error());
    context.trusted_root = std::move(*root);
  }

  context.turn_id = inputs.turn_id;
  context.proposed_action_id = "action-" + std::to_string(inputs.proposal_number);
  context.idempotency_key = inputs.turn_id + "/" + context.proposed_action_id;
  context.session_id = inputs.session_id;
  context.goal_id = inputs.goal_id;
  context.artifact_state_root = inputs.artifact_state_root;
  return resolve_tool_proposal_for_turn_inner(std::move(proposal), context, ports);
}

}  // namespace vask::turns::tool_proposals
