#include "turns/pipeline/internal_memory_port.hpp"

#include <utility>

#include "internal_memory/runtime/memory_resolution.hpp"

namespace vask::turns::pipeline {

namespace {

namespace memory = internal_memory::runtime;

// A model's proposal never carries the management flag.
memory::MemoryResult<memory::MemoryEffectContext> effect_context(
    const tool_proposals::MemoryEffectContextInputs& inputs) {
  return memory::MemoryEffectContext::create(inputs.owner.turn_id, inputs.session_id,
                                             inputs.source_goal_id, inputs.owner.proposed_action_id,
                                             inputs.owner.idempotency_key, inputs.project_id,
                                             false);
}

}  // namespace

bool StoreInternalMemoryPort::accepts_effect_context(
    const tool_proposals::MemoryEffectContextInputs& inputs) {
  return effect_context(inputs).has_value();
}

foundation::Result<tool_proposals::ResolvedToolProposal>
StoreInternalMemoryPort::resolve_internal_memory_capability(
    const tool_proposals::MemoryEffectContextInputs& inputs, std::string_view capability_id,
    foundation::Json arguments) {
  auto context = effect_context(inputs);
  if (!context) return foundation::fail(context.error().code, context.error().diagnostic);
  auto resolved =
      memory::resolve_internal_memory_capability(store_, *context, capability_id, arguments);
  if (!resolved) return foundation::fail(resolved.error().code, resolved.error().diagnostic);
  return tool_proposals::ResolvedToolProposal{std::move(resolved->arguments),
                                              std::move(resolved->effect)};
}

}  // namespace vask::turns::pipeline
