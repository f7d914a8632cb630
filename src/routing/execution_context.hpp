// What a turn (or a product action that calls the content model directly) hands to the code that
// carries it out: the original request, the accepted decision, the context segments, the
// capabilities it may run, the postconditions its result must meet, the answering content model
// and the schema of a structured answer. Workflows store it as compact JSON and read it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/turn_plan.hpp"

namespace vask::routing {

struct TurnExecutionContext {
  std::uint16_t schema_version = 1;
  std::string original_user_request;
  TurnDecision decision;
  std::vector<ContextSegment> required_context;
  std::vector<std::string> capability_ids;
  std::vector<SemanticPostcondition> semantic_postconditions;
  std::optional<std::string> content_model_id;
  std::vector<std::string> workflow_rules;
  std::vector<std::string> ambiguities;
  foundation::Json structured_response_schema;

  friend bool operator==(const TurnExecutionContext&, const TurnExecutionContext&) = default;

  // Unknown keys ignored; semanticPostconditions and contentModelId may be missing.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TurnExecutionContext;
    return open_record("TurnExecutionContext", required(&T::schema_version, "schemaVersion"),
                       required(&T::original_user_request, "originalUserRequest"),
                       required(&T::decision, "decision"),
                       required(&T::required_context, "requiredContext"),
                       required(&T::capability_ids, "capabilityIds"),
                       defaulted(&T::semantic_postconditions, "semanticPostconditions"),
                       optional(&T::content_model_id, "contentModelId"),
                       required(&T::workflow_rules, "workflowRules"),
                       required(&T::ambiguities, "ambiguities"),
                       required(&T::structured_response_schema, "structuredResponseSchema"));
  }

  // Checks the plan against snapshot, decision and manifest; on success builds the context with
  // the plan's required capabilities and postconditions. Error: the plan check's TurnPlanError.
  static foundation::Result<TurnExecutionContext> from_turn_plan(
      const TurnSnapshot& snapshot, TurnDecision decision, TurnPlan plan,
      const CapabilityManifest& manifest, std::vector<ContextSegment> required_context,
      std::optional<std::string> content_model_id, foundation::Json structured_response_schema);

  // The context for a direct content-model call: the decision's proposed capabilities in order
  // (repeats kept) and the one postcondition "required_capabilities_preserved". Never fails.
  static TurnExecutionContext for_content_model(const TurnSnapshot& snapshot,
                                                TurnDecision decision,
                                                std::vector<ContextSegment> required_context,
                                                std::optional<std::string> content_model_id,
                                                foundation::Json structured_response_schema);

  // Assembles a context from parts already checked; checks nothing.
  static TurnExecutionContext from_validated_turn_plan(
      const TurnSnapshot& snapshot, TurnDecision decision, std::vector<std::string> capability_ids,
      std::vector<SemanticPostcondition> semantic_postconditions,
      std::vector<ContextSegment> required_context, std::optional<std::string> content_model_id,
      foundation::Json structured_response_schema);
};

// The compact JSON text of a context, all ten keys in order.
std::string turn_execution_context_text(const TurnExecutionContext& context);

}  // namespace vask::routing
