#include "turns/tool_proposals/mod_family_resolution.hpp"

#include <utility>

#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

class ModsFamily final : public CapabilityFamilyResolver {
 public:
  explicit ModsFamily(std::shared_ptr<ModsPort> port) : port_(std::move(port)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    const std::string& id = proposal.capability_id;
    if (id == "mods.asset.read") {
      return run<mods::ModAssetReadRequest>(
          std::move(proposal), context,
          [this](const auto& owner, const auto& request) {
            return port_->resolve_mod_asset_read(owner, request);
          });
    }
    if (id == "mods.state.read") {
      return run<mods::ModStateReadRequest>(
          std::move(proposal), context,
          [this](const auto& owner, const auto& request) {
            return port_->resolve_mod_state_read(owner, request);
          });
    }
    return run<mods::ModStateReplaceRequest>(
        std::move(proposal), context, [this](const auto& owner, const auto& request) {
          return port_->resolve_mod_state_replace(owner, request);
        });
  }

 private:
  template <class Request, class Resolve>
  ToolProposalResult<ResolvedToolProposal> run(CapabilityToolProposal proposal,
                                               const ToolProposalResolutionContext& context,
                                               Resolve&& resolve) {
    auto request = from_arguments<Request>(std::move(proposal.arguments));
    if (!request) return std::unexpected(request.error());
    if (auto allowed = require_agent_mod_access(*port_, context.session_id, request->mod_id,
                                                proposal.capability_id);
        !allowed) {
      return std::unexpected(allowed.error());
    }
    const OwnerCallContext owner{context.turn_id, context.proposed_action_id,
                                 context.idempotency_key};
    if (!port_->accepts_effect_context(owner)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    auto resolved = resolve(owner, *request);
    if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
    return std::move(*resolved);
  }

  std::shared_ptr<ModsPort> port_;
};

}  // namespace

ToolProposalStatus require_agent_mod_access(ModsPort& port,
                                            const std::optional<std::string>& session_id,
                                            std::string_view mod_id,
                                            std::string_view capability_id) {
  if (!session_id) return {};
  auto allowed = port.agent_allows_mod_for_session(*session_id, mod_id);
  if (!allowed) return std::unexpected(ToolProposalError::resolution_failed());
  if (!*allowed) {
    return std::unexpected(ToolProposalError::capability_unavailable(std::string(capability_id)));
  }
  return {};
}

std::shared_ptr<CapabilityFamilyResolver> mods_family(std::shared_ptr<ModsPort> port) {
  return std::make_shared<ModsFamily>(std::move(port));
}

}  // namespace vask::turns::tool_proposals
