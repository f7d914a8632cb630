// The mod family: reading a mod's asset or state and replacing its state, allowed only for a mod
// that the agent active in the chat session may use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "mods/mod_requests.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

// The store's agents and mods, as the family reaches them.
class ModsPort {
 public:
  virtual ~ModsPort() = default;
  // Whether the agent active in the session allows `mod_id`; an error when the store fails.
  virtual foundation::Result<bool> agent_allows_mod_for_session(std::string_view session_id,
                                                                std::string_view mod_id) = 0;
  virtual bool accepts_effect_context(const OwnerCallContext& context) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_mod_asset_read(
      const OwnerCallContext& context, const mods::ModAssetReadRequest& request) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_mod_state_read(
      const OwnerCallContext& context, const mods::ModStateReadRequest& request) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_mod_state_replace(
      const OwnerCallContext& context, const mods::ModStateReplaceRequest& request) = 0;
};

// Allowed without a session; else as the session's agent decides. Errors: ResolutionFailed for a
// store failure; CapabilityUnavailable (`capability_id`) for a mod the agent does not allow.
ToolProposalStatus require_agent_mod_access(ModsPort& port,
                                            const std::optional<std::string>& session_id,
                                            std::string_view mod_id,
                                            std::string_view capability_id);

// Errors, in order: InvalidArguments for an unreadable request; the access check's;
// ResolutionFailed for a refused effect context or a refusal of the mod resolver.
std::shared_ptr<CapabilityFamilyResolver> mods_family(std::shared_ptr<ModsPort> port);

}  // namespace vask::turns::tool_proposals
