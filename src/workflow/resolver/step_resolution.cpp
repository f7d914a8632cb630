#include "workflow/resolver/step_resolution.hpp"

#include <algorithm>
#include <array>

namespace vask::workflow::resolver {
namespace {

constexpr std::array<std::string_view, 9> kComputerMutations = {
    "computer.key",    "computer.type",   "computer.focus",
    "computer.press",  "computer.select", "computer.scroll",
    "computer.submit", "computer.upload", "computer.drag_drop"};

constexpr std::array<std::string_view, 13> kDeferredResolution = {
    "apple.mail.send",
    "computer.observe",
    "mcp.local.tools.list",
    "memory.internal.read",
    "memory.internal.forget",
    "memory.internal.remember",
    "mcp.local.tool.invoke_read",
    "mcp.remote.tool.invoke_read",
    "channel.remote.message.send",
    "mcp.remote.tool.invoke_write",
    "mcp.local.tool.invoke_mutation",
    "connector.remote.operation.invoke_read",
    "connector.remote.operation.invoke_write"};

std::unexpected<WorkflowResolutionError> unsupported(std::string_view capability_id) {
  return std::unexpected(WorkflowResolutionError{WorkflowResolutionErrorKind::UnsupportedCapability,
                                                 std::string(capability_id)});
}

}  // namespace

bool is_computer_mutation(std::string_view capability_id) {
  return std::ranges::find(kComputerMutations, capability_id) != kComputerMutations.end();
}

bool requires_deferred_resolution(std::string_view capability_id) {
  return std::ranges::find(kDeferredResolution, capability_id) != kDeferredResolution.end();
}

std::string WorkflowResolutionError::message() const {
  switch (kind) {
    case WorkflowResolutionErrorKind::UnsupportedCapability:
      return "workflow capability has no A7 resolver: " + detail;
    case WorkflowResolutionErrorKind::InvalidArguments:
      return "workflow arguments are invalid";
    case WorkflowResolutionErrorKind::NativeConfigurationRequired:
      return "workflow capability requires current trusted native configuration";
    case WorkflowResolutionErrorKind::ResolutionFailed:
      return "workflow effect resolution failed: " + detail;
  }
  return "workflow effect resolution failed: " + detail;
}

StepResolution UnavailableStepResolver::resolve_effect_step(const StepResolutionRequest& request) {
  return unsupported(request.capability_id);
}

StepResolution UnavailableStepResolver::resolve_deferred_effect_step(
    const StepResolutionRequest& request, const NativeResolutionContext&) {
  return unsupported(request.capability_id);
}

}  // namespace vask::workflow::resolver
