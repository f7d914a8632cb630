#include "routing/execution_context.hpp"

#include <utility>

#include "foundation/json_writer.hpp"

namespace vask::routing {

foundation::Result<TurnExecutionContext> TurnExecutionContext::from_turn_plan(
    const TurnSnapshot& snapshot, TurnDecision decision, TurnPlan plan,
    const CapabilityManifest& manifest, std::vector<ContextSegment> required_context,
    std::optional<std::string> content_model_id, foundation::Json structured_response_schema) {
  if (auto ok = plan.validate_against_snapshot_and_manifest(snapshot, decision, manifest); !ok) {
    return std::unexpected(ok.error());
  }
  return from_validated_turn_plan(snapshot, std::move(decision),
                                  std::move(plan.required_capability_ids),
                                  std::move(plan.semantic_postconditions),
                                  std::move(required_context), std::move(content_model_id),
                                  std::move(structured_response_schema));
}

TurnExecutionContext TurnExecutionContext::for_content_model(
    const TurnSnapshot& snapshot, TurnDecision decision,
    std::vector<ContextSegment> required_context, std::optional<std::string> content_model_id,
    foundation::Json structured_response_schema) {
  std::vector<std::string> capability_ids;
  for (const ProposedCapability& proposal : decision.proposed_capabilities) {
    capability_ids.push_back(proposal.capability_id);
  }
  return from_validated_turn_plan(snapshot, std::move(decision), std::move(capability_ids),
                                  {SemanticPostcondition::required_capabilities_preserved},
                                  std::move(required_context), std::move(content_model_id),
                                  std::move(structured_response_schema));
}

TurnExecutionContext TurnExecutionContext::from_validated_turn_plan(
    const TurnSnapshot& snapshot, TurnDecision decision, std::vector<std::string> capability_ids,
    std::vector<SemanticPostcondition> semantic_postconditions,
    std::vector<ContextSegment> required_context, std::optional<std::string> content_model_id,
    foundation::Json structured_response_schema) {
  TurnExecutionContext context;
  context.schema_version = 1;
  context.original_user_request = snapshot.user_prompt;
  context.ambiguities = decision.ambiguities;
  context.decision = std::move(decision);
  context.required_context = std::move(required_context);
  context.capability_ids = std::move(capability_ids);
  context.semantic_postconditions = std::move(semantic_postconditions);
  context.content_model_id = std::move(content_model_id);
  context.structured_response_schema = std::move(structured_response_schema);
  return context;
}

std::string turn_execution_context_text(const TurnExecutionContext& context) {
  return foundation::write_compact_json(foundation::write_json_value(context));
}

}  // namespace vask::routing
