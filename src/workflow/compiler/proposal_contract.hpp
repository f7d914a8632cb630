// The workflow proposal contract: the one JSON object that tells the content model how to propose
// a workflow for an accepted turn. It binds each accepted capability to a goal with the argument
// schema the model may fill, states the instructions, carries the trusted catalogue of the user's
// local MCP servers and remote connections, and ends with the schema the answer must satisfy.
#pragma once

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "workflow/compiler/workflow_compile_error.hpp"

namespace vask::turns::tool_proposals {
class LocalMcpPort;
class RemoteRegistryPort;
}  // namespace vask::turns::tool_proposals

namespace vask::workflow::compiler {

inline constexpr std::string_view kWorkflowProposalContract = "vask.workflow_proposal.v1";

// The store as the two trusted-catalogue lookups reach it. A missing port makes its lookup fail
// whenever the accepted capabilities concern it.
struct TrustedArgumentStore {
  turns::tool_proposals::LocalMcpPort* local_mcp = nullptr;
  turns::tool_proposals::RemoteRegistryPort* remote = nullptr;
};

// The contract object, members in order: contract, schemaVersion, turnId, acceptedCapabilities,
// outputSchema, instructions, trustedArgumentContext. Without a store the trusted context is
// empty; a lookup that fails stands in it as the configuration-status object, never as an error.
// Errors: CapabilityAbsent for the first accepted capability not in the manifest,
// GoalBindingMissing for one with no proposed entry when the decision has no goals; the store is
// not read after an error.
CompileResult<foundation::Json> workflow_proposal_contract_inner(
    const routing::TurnExecutionContext& context, const routing::CapabilityManifest& manifest,
    const TrustedArgumentStore* store);

}  // namespace vask::workflow::compiler
