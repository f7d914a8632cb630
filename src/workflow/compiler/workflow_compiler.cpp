#include "workflow/compiler/workflow_compiler.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "routing/decision_validation.hpp"
#include "workflow/compiler/compile_checks.hpp"
#include "workflow/schema/argument_schema_validation.hpp"

namespace vask::workflow::compiler {
namespace {

using contracts::CompiledPauseStep;
using contracts::CompiledStepBinding;
using contracts::CompiledWorkflowStep;
using contracts::WorkflowPauseReason;
using contracts::WorkflowStepProposal;
using foundation::Json;
using Kind = WorkflowCompileErrorKind;
using CapabilityPair = std::pair<std::string, std::string>;  // goal, capability

constexpr std::string_view kWorkflowIdPrefix = "workflow_";

std::set<CapabilityPair> accepted_capability_set(const routing::TurnExecutionContext& context) {
  std::set<CapabilityPair> accepted;
  for (const std::string& capability_id : context.capability_ids) {
    if (std::optional<std::string> goal = bound_goal(context.decision, capability_id)) {
      accepted.emplace(std::move(*goal), capability_id);
    }
  }
  return accepted;
}

CompileStatus check_turn(const routing::TurnSnapshot& snapshot,
                         const routing::TurnExecutionContext& context,
                         const routing::CapabilityManifest& manifest,
                         const contracts::WorkflowContentProposal& proposal) {
  const routing::TurnDecision& decision = context.decision;
  if (foundation::Status valid = routing::validate_turn_decision(snapshot, decision); !valid) {
    return compile_error(Kind::DecisionInvalid, valid.error().message);
  }
  if (proposal.schema_version != 1) return compile_error(Kind::ProposalSchemaUnsupported);
  if (proposal.turn_id != snapshot.turn_id || decision.turn_id != snapshot.turn_id) {
    return compile_error(Kind::ProposalTurnMismatch);
  }
  if (manifest.version() != snapshot.capability_manifest_version) {
    return compile_error(Kind::ManifestVersionMismatch);
  }
  const bool executable = decision.mode == routing::TurnMode::tool ||
                          decision.mode == routing::TurnMode::workflow ||
                          decision.mode == routing::TurnMode::mixed;
  if (!executable || decision.reasoning_route == routing::ReasoningRoute::clarify) {
    return compile_error(Kind::ModeNotExecutable);
  }
  if (proposal.steps.empty() || proposal.steps.size() > kMaxSteps) {
    return compile_error(Kind::StepCountInvalid);
  }
  if (CompileStatus name = validate_display_text(proposal.name, 1, 80); !name) return name;
  return validate_display_text(proposal.description, 0, 240);
}

CompileStatus check_steps(const routing::TurnExecutionContext& context,
                          const std::vector<WorkflowStepProposal>& steps) {
  const std::set<CapabilityPair> accepted = accepted_capability_set(context);
  std::set<CapabilityPair> represented;
  std::set<std::string> step_ids;
  for (const WorkflowStepProposal& step : steps) {
    for (auto [text, max] : {std::pair{std::string_view(step.step_id), kMaxStepIdBytes},
                             std::pair{std::string_view(step.goal_id), kMaxStepIdBytes},
                             std::pair{std::string_view(step.capability_id),
                                       kMaxCapabilityIdBytes}}) {
      if (CompileStatus id = validate_machine_id(text, max); !id) return id;
    }
    if (!step_ids.insert(step.step_id).second) {
      return compile_error(Kind::StepDuplicated, step.step_id);
    }
    if (step.depends_on.size() > kMaxDependencies) {
      return compile_error(Kind::TooManyDependencies, step.step_id);
    }
    CapabilityPair pair{step.goal_id, step.capability_id};
    if (!accepted.contains(pair)) return compile_error(Kind::UnacceptedCapability, step.capability_id);
    represented.insert(std::move(pair));
    if (step.arguments.has_value() == step.pause.has_value()) {
      return compile_error(Kind::StepShapeInvalid, step.step_id);
    }
  }
  if (represented != accepted) return compile_error(Kind::CapabilitySetIncomplete);
  for (const WorkflowStepProposal& step : steps) {
    std::set<std::string> listed;
    for (const std::string& dependency : step.depends_on) {
      if (dependency == step.step_id || !step_ids.contains(dependency) ||
          !listed.insert(dependency).second) {
        return compile_error(Kind::DependencyInvalid, step.step_id);
      }
    }
  }
  return {};
}

CompiledStepBinding binding_of(const WorkflowStepProposal& step) {
  return {step.step_id, step.goal_id, step.capability_id, step.depends_on};
}

CompiledWorkflowStep pause_step(const WorkflowStepProposal& step, WorkflowPauseReason reason,
                                std::vector<std::string> missing_fields,
                                std::optional<Json> argument_template) {
  CompiledPauseStep pause;
  static_cast<CompiledStepBinding&>(pause) = binding_of(step);
  pause.reason = reason;
  pause.missing_fields = std::move(missing_fields);
  pause.argument_template = std::move(argument_template);
  return pause;
}

std::unexpected<WorkflowCompileError> carried(Kind kind, auto cause) {
  return std::unexpected(WorkflowCompileError{kind, {}, std::move(cause)});
}

struct StepCompilation {
  const routing::TurnDecision& decision;
  const routing::CapabilityManifest& manifest;
  const resolver::NativeResolutionContext& native_context;
  resolver::StepResolver& resolver;
  std::string workflow_id;
};

CompileResult<CompiledWorkflowStep> compile_step(const StepCompilation& compilation,
                                                 const WorkflowStepProposal& step) {
  const routing::CapabilityDescriptor* descriptor = compilation.manifest.get(step.capability_id);
  if (descriptor == nullptr) return compile_error(Kind::CapabilityAbsent, step.capability_id);
  if (step.pause) {
    if (CompileStatus pause = validate_pause(step.pause->reason, step.pause->missing_fields,
                                             *descriptor);
        !pause) {
      return std::unexpected(std::move(pause.error()));
    }
    return pause_step(step, step.pause->reason, step.pause->missing_fields, std::nullopt);
  }
  const Json& arguments = *step.arguments;
  const Json& schema = descriptor->downstream_model_schema;
  if (compilation.decision.reasoning_route == routing::ReasoningRoute::deterministic &&
      (arguments != Json::object() || schema_requires_arguments(schema))) {
    return compile_error(Kind::DeterministicArgumentsUnavailable, step.capability_id);
  }
  if (schema::SchemaValidation valid = schema::validate_schema_bound_arguments(
          workflow_model_arguments_schema(step.capability_id, schema), arguments);
      !valid) {
    return carried(Kind::ArgumentSchema, std::move(valid.error()));
  }
  if (resolver::is_computer_mutation(step.capability_id)) {
    return pause_step(step, WorkflowPauseReason::external_configuration,
                      {"observationId", "pageGeneration", "reference"}, arguments);
  }
  const resolver::StepResolutionRequest request{
      compilation.workflow_id, compilation.decision.turn_id, step.step_id, step.goal_id,
      step.capability_id,      step.depends_on,              arguments};
  if (resolver::requires_deferred_resolution(step.capability_id)) {
    auto native_configuration_pause = [&] {
      return pause_step(step, WorkflowPauseReason::external_configuration,
                        {"nativeConfiguration"}, arguments);
    };
    if (!compilation.native_context.store) return native_configuration_pause();
    resolver::StepResolution resolved =
        compilation.resolver.resolve_deferred_effect_step(request, compilation.native_context);
    if (resolved) {
      contracts::CompiledDeferredStep deferred;
      static_cast<CompiledStepBinding&>(deferred) = binding_of(step);
      deferred.model_arguments = arguments;
      return deferred;
    }
    if (resolved.error().kind ==
        resolver::WorkflowResolutionErrorKind::NativeConfigurationRequired) {
      return native_configuration_pause();
    }
    return carried(Kind::StepResolution, std::move(resolved.error()));
  }
  resolver::StepResolution resolved = compilation.resolver.resolve_effect_step(request);
  if (!resolved) return carried(Kind::StepResolution, std::move(resolved.error()));
  return std::move(*resolved);
}

}  // namespace

CompileResult<contracts::CompiledWorkflowGraph> compile_workflow_inner(
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, contracts::WorkflowContentProposal proposal,
    const resolver::NativeResolutionContext& native_context, resolver::StepResolver& resolver) {
  if (CompileStatus turn = check_turn(snapshot, context, manifest, proposal); !turn) {
    return std::unexpected(std::move(turn.error()));
  }
  if (CompileStatus steps = check_steps(context, proposal.steps); !steps) {
    return std::unexpected(std::move(steps.error()));
  }
  CompileResult<std::vector<std::string>> order = topological_order(proposal.steps);
  if (!order) return std::unexpected(std::move(order.error()));

  // The proposal digest is over its canonical value, so member order inside arguments does not
  // change the workflow identifier, while step order does.
  const std::string proposal_digest = foundation::digest_json(foundation::write_json_value(proposal));
  foundation::Result<std::string> decision_digest = routing::turn_decision_digest(context.decision);
  if (!decision_digest) return compile_error(Kind::DecisionInvalid, decision_digest.error().message);

  StepCompilation compilation{
      context.decision, manifest, native_context, resolver,
      std::string(kWorkflowIdPrefix) +
          foundation::sha256_hex(*decision_digest + ":" + proposal_digest).substr(0, 32)};
  std::map<std::string_view, const WorkflowStepProposal*> by_id;
  for (const WorkflowStepProposal& step : proposal.steps) by_id.emplace(step.step_id, &step);

  contracts::CompiledWorkflowGraph graph;
  graph.workflow_id = compilation.workflow_id;
  graph.origin_turn_id = snapshot.turn_id;
  graph.decision_digest = std::move(*decision_digest);
  graph.capability_manifest_version = manifest.version();
  for (const std::string& step_id : *order) {
    CompileResult<CompiledWorkflowStep> step = compile_step(compilation, *by_id.at(step_id));
    if (!step) return std::unexpected(std::move(step.error()));
    graph.steps.push_back(std::move(*step));
  }
  graph.name = std::move(proposal.name);
  graph.description = std::move(proposal.description);

  // A graph the store's strict reader would refuse could be saved but never loaded again.
  if (!foundation::read_json(contracts::compiled_workflow_graph_text(graph))) {
    return compile_error(Kind::GraphTooLarge);
  }
  return graph;
}

}  // namespace vask::workflow::compiler
