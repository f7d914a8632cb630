// From an accepted proposal to a native request: the capability id picks the family that owns
// it, and the family's resolver (reached through its port) applies the family's trust checks and
// builds the resolved arguments and the declared effect. A family whose port is not connected
// has no resolver: ResolverUnavailable.
//
// Thread safety: resolution runs on the caller's thread and keeps nothing between calls; ports
// must be safe to call from any one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/direct_folder_requests.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

// One capability call resolved for direct execution.
struct ResolvedToolProposal {
  execution::arguments::ResolvedExecutionArguments arguments;
  execution::effects::EffectDescriptorV0 effect;
};

// The families, each owning a fixed list of capability ids.
enum class CapabilityFamily : std::uint8_t {
  shell_command,
  diagnostics,
  public_web,
  browser_navigation,
  browser_dom,
  apple_apps,
  apple_calendar,
  apple_system_tools,
  mac_applications,
  google_workspace,
  local_document_query,
  project_document_query,
  project_document_comparison,
  project_scratchpad,
  internal_memory,
  mods,
  local_mcp,
  remote_connectors,
  remote_channels,
  computer_actions,
  files,
  office_deliverables,
  artifact_tools,
};
inline constexpr std::size_t kCapabilityFamilyCount = 23;

// The family owning `capability_id` (exact, case-sensitive), or nothing.
std::optional<CapabilityFamily> capability_family(std::string_view capability_id);

// What a resolution knows besides the proposal. The turn path fills every member it has; the
// workflow path leaves the trusted root, the listing and the session out.
struct ToolProposalResolutionContext {
  std::string turn_id;
  std::string proposed_action_id;
  std::string idempotency_key;
  std::optional<std::string> session_id;
  std::string goal_id;
  std::optional<std::filesystem::path> trusted_root;
  std::optional<DirectRegisteredLs> resolved_registered_listing;
  std::filesystem::path artifact_state_root;
};

// A family's resolver. Implementations translate their own failures into ToolProposalError
// (never quoting a resolver's message) and hand back the resolved request unchanged.
class CapabilityFamilyResolver {
 public:
  virtual ~CapabilityFamilyResolver() = default;
  virtual ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) = 0;
};

// The connected family resolvers; a family without one is unavailable.
class CapabilityFamilyPorts {
 public:
  void connect(CapabilityFamily family, std::shared_ptr<CapabilityFamilyResolver> resolver);
  CapabilityFamilyResolver* resolver(CapabilityFamily family) const;

 private:
  std::array<std::shared_ptr<CapabilityFamilyResolver>, kCapabilityFamilyCount> resolvers_;
};

// Dispatches `proposal` to its family. Errors: ResolverUnavailable for an id no family owns or
// whose family is not connected; otherwise the family's result unchanged.
ToolProposalResult<ResolvedToolProposal> resolve_tool_proposal_for_turn_inner(
    CapabilityToolProposal proposal, const ToolProposalResolutionContext& context,
    const CapabilityFamilyPorts& ports);

// The member `key` of `arguments` when it is a string that is not blank once Unicode white space
// is trimmed, returned untrimmed. Errors: InvalidArguments.
ToolProposalResult<std::string> required_string(const foundation::Json& arguments,
                                                std::string_view key);

// "artifacts.create", "artifacts.export", "code.apply_patch" and "system.registered_tool.run".
bool is_a6_capability(std::string_view capability_id);

}  // namespace vask::turns::tool_proposals
