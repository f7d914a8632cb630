#include "turns/pipeline/project_tools_port.hpp"

#include <utility>

#include "execution/documents/comparison/document_comparison_capabilities.hpp"
#include "execution/projects/tools/project_scratchpad_capabilities.hpp"

namespace vask::turns::pipeline {

namespace {

namespace comparison = execution::documents::comparison;
namespace scratchpad = execution::projects::tools;

std::expected<comparison::DocumentComparisonEffectContext, std::string> comparison_context(
    const tool_proposals::OwnerCallContext& context) {
  return comparison::DocumentComparisonEffectContext::create(
      context.turn_id, context.proposed_action_id, context.idempotency_key);
}

std::expected<scratchpad::ProjectScratchpadEffectContext, std::string> scratchpad_context(
    const tool_proposals::OwnerCallContext& context) {
  return scratchpad::ProjectScratchpadEffectContext::create(
      context.turn_id, context.proposed_action_id, context.idempotency_key);
}

// The resolver's call over a bound context; a refused context or resolution fails with
// `failure_code` carrying the refusal's text.
template <class Context, class Resolve>
foundation::Result<tool_proposals::ResolvedToolProposal> resolved_over(
    std::expected<Context, std::string> bound, std::string_view failure_code, Resolve resolve) {
  if (!bound) return foundation::fail(std::string(failure_code), bound.error());
  auto resolved = resolve(*bound);
  if (!resolved) return foundation::fail(std::string(failure_code), resolved.error());
  return tool_proposals::ResolvedToolProposal{std::move(resolved->arguments),
                                              std::move(resolved->effect)};
}

}  // namespace

bool StoreProjectToolsPort::accepts_comparison_context(
    const tool_proposals::OwnerCallContext& context) {
  return comparison_context(context).has_value();
}

foundation::Result<tool_proposals::ResolvedToolProposal>
StoreProjectToolsPort::resolve_document_comparison_capability(
    const tool_proposals::OwnerCallContext& context, std::string_view capability_id,
    std::string_view project_id, foundation::Json arguments) {
  return resolved_over(comparison_context(context), "document_comparison_resolution_failed",
                       [&](const comparison::DocumentComparisonEffectContext& bound) {
                         return comparison::resolve_document_comparison_capability(
                             store_, bound, capability_id, project_id, arguments);
                       });
}

bool StoreProjectToolsPort::accepts_scratchpad_context(
    const tool_proposals::OwnerCallContext& context) {
  return scratchpad_context(context).has_value();
}

foundation::Result<tool_proposals::ResolvedToolProposal>
StoreProjectToolsPort::resolve_project_scratchpad_capability(
    const tool_proposals::OwnerCallContext& context, std::string_view capability_id,
    std::string_view project_id, foundation::Json arguments) {
  return resolved_over(scratchpad_context(context), "project_scratchpad_resolution_failed",
                       [&](const scratchpad::ProjectScratchpadEffectContext& bound) {
                         return scratchpad::resolve_project_scratchpad_capability(
                             store_, bound, capability_id, project_id, arguments);
                       });
}

}  // namespace vask::turns::pipeline
