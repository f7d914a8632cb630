// A workflow turn the compiler tests change one thing at a time: a prompt with one goal, four
// accepted capabilities (a file read resolved at compile time, a mail send resolved when it runs,
// a computer mutation and a note that may pause for its title), the manifest that describes them,
// and a step resolver that builds real effect and argument records.
#pragma once

#include <string>
#include <vector>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "routing/routing_fixtures.hpp"
#include "workflow/resolver/step_resolution.hpp"

namespace vask::workflow::testing {

inline constexpr const char* kPrompt = "Read my notes, mail them to Bob, type hi, add a note";

inline routing::TurnSnapshot workflow_snapshot() { return routing::testing::valid_snapshot(kPrompt); }

inline routing::TurnDecision workflow_decision(const std::vector<std::string>& capability_ids) {
  routing::TurnDecision decision = routing::testing::valid_decision(kPrompt);
  decision.mode = routing::TurnMode::workflow;
  for (const std::string& id : capability_ids) {
    decision.proposed_capabilities.push_back(
        {id, "g1", {{0, std::string_view(kPrompt).size()}}});
  }
  return decision;
}

inline const std::vector<std::string>& four_capabilities() {
  static const std::vector<std::string> ids = {"files.read", "apple.mail.send", "computer.type",
                                               "notes.create"};
  return ids;
}

inline routing::TurnExecutionContext workflow_context(
    const std::vector<std::string>& capability_ids = four_capabilities()) {
  routing::TurnExecutionContext context;
  context.original_user_request = kPrompt;
  context.decision = workflow_decision(capability_ids);
  context.capability_ids = capability_ids;
  return context;
}

inline routing::CapabilityManifest workflow_manifest() {
  routing::CapabilityManifest manifest = routing::testing::manifest_with({});
  const std::pair<const char*, const char*> schemas[] = {
      {"files.read", R"({"type":"object","required":["path"],"properties":{"path":{"type":"string"}}})"},
      {"apple.mail.send", R"({"type":"object"})"},
      {"computer.type",
       R"({"type":"object","required":["text","reference"],"additionalProperties":false,)"
       R"("properties":{"text":{"type":"string"},"reference":{"type":"string"},)"
       R"("observationId":{"type":"string"},"pageGeneration":{"type":"integer"}}})"},
      {"notes.create", R"({"type":"object","required":["title"],"properties":{"title":{"type":"string"}}})"},
  };
  for (const auto& [id, schema] : schemas) {
    routing::CapabilityDescriptor descriptor = routing::testing::descriptor(id);
    descriptor.downstream_model_schema = foundation::Json::parse(schema);
    (void)manifest.register_capability(std::move(descriptor));
  }
  return manifest;
}

// Resolves every step into an effect whose identifiers come from the step, over the arguments as
// given; the deferred resolver answers as configured.
class FixtureStepResolver final : public resolver::StepResolver {
 public:
  std::optional<resolver::WorkflowResolutionError> deferred_failure;
  std::vector<std::string> resolved_steps;

  resolver::StepResolution resolve_effect_step(
      const resolver::StepResolutionRequest& request) override {
    resolved_steps.push_back(request.step_id);
    auto arguments = execution::arguments::ResolvedExecutionArguments::create(
        request.capability_id, "read_file", request.arguments);
    if (!arguments) {
      return std::unexpected(resolver::WorkflowResolutionError{
          resolver::WorkflowResolutionErrorKind::InvalidArguments, {}});
    }
    contracts::CompiledEffectStep step;
    static_cast<contracts::CompiledStepBinding&>(step) = {request.step_id, request.goal_id,
                                                          request.capability_id,
                                                          request.depends_on};
    step.effect.operation = "read_file";
    step.effect.capability_id = request.capability_id;
    step.effect.object_count = 1;
    step.effect.blast_radius = 1;
    step.effect.origin_turn_id = request.turn_id;
    step.effect.proposed_action_id = request.workflow_id + ":" + request.step_id;
    step.effect.resolved_argument_digest = arguments->digest().value();
    step.effect.idempotency_key = request.workflow_id + ":" + request.step_id + ":1";
    step.arguments = std::move(*arguments);
    return step;
  }

  resolver::StepResolution resolve_deferred_effect_step(
      const resolver::StepResolutionRequest& request,
      const resolver::NativeResolutionContext&) override {
    if (deferred_failure) return std::unexpected(*deferred_failure);
    return resolve_effect_step(request);
  }
};

}  // namespace vask::workflow::testing
