// The tool proposal contract "vask.model_tool_contract.v1": the one JSON document the content
// model sees before it proposes native tool calls for a turn. It lists the turn's tools that need
// a model-written proposal with their argument schemas, examples and side-effect classes, the
// schema the answer must match, fixed instructions and the trusted facts the plan referenced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::string_view kModelToolContract = "vask.model_tool_contract.v1";
inline constexpr std::string_view kTrustedFactsSegmentId = "trusted-facts:v1";

// Whether a model-written proposal is needed: false for the in-app navigation capabilities,
// "app.macos.list", "computer.observe" and "system.runtime_status"; true otherwise.
bool capability_requires_tool_proposal(std::string_view capability_id);

// The accepted capabilities that need a proposal, in order, and the one of them when there is
// exactly one.
std::vector<std::string> tool_capabilities(const std::vector<std::string>& capability_ids);
std::optional<std::string> single_tool_capability(const std::vector<std::string>& capability_ids);

// "private_read", "public_read", "local_reversible_artifact" or "native_effect", by exact id.
std::string_view model_tool_side_effect_class(std::string_view capability_id);

// The "facts" member of the first "trusted-facts:v1" segment's JSON content, copied; nothing when
// there is no such segment, its content does not parse, or it has no "facts".
std::optional<foundation::Json> trusted_fact_contract_value(
    const std::vector<routing::ContextSegment>& segments);

// The string "factId" members of the fact objects in `facts`, sorted and distinct: the facts a
// research plan may cite.
std::vector<std::string> referenced_fact_ids(const std::optional<foundation::Json>& facts);

// Binds the research plan schema's trustedFactRefs to `fact_ids` (sorted, distinct): "maxItems"
// their count and "items"."enum" the ids (removed when there are none). Errors: InvalidArguments
// when the trustedFactRefs node or its "items" is missing or not an object (the schema may then
// already hold the new "maxItems").
ToolProposalStatus bind_research_trusted_fact_reference_schema(
    foundation::Json& schema, const std::vector<std::string>& fact_ids);

// The contract for `context`, dated by `clock` (UTC). Its tools are the context's capabilities
// that need a proposal, in order; the orchestrator builds no contract when there is none. Errors:
// CapabilityUnavailable for an id the manifest lacks; the argument schema builder's errors;
// InvalidArguments from the research schema binding.
ToolProposalResult<foundation::Json> tool_proposal_contract(
    const routing::TurnExecutionContext& context, const routing::CapabilityManifest& manifest,
    const foundation::Clock& clock);

}  // namespace vask::turns::tool_proposals
