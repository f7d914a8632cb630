#include "turns/pipeline/product_apple_port.hpp"

#include <string>
#include <utility>
#include <variant>

#include "execution/apple_apps/contracts/effect_context.hpp"
#include "execution/apple_apps/resolver/resolve_apple_app_arguments.hpp"
#include "foundation/clock.hpp"
#include "platform/time_zone.hpp"
#include "turns/pipeline/apple_calendar_proposals.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::apple_apps::contracts::AppleAppsEffectContext;
using execution::apple_apps::contracts::AppleAppsError;
using tool_proposals::OwnerRefusal;
using tool_proposals::ResolvedToolProposal;

auto effect_context(const tool_proposals::AppleAppsEffectContextInputs& inputs) {
  return AppleAppsEffectContext::with_qualification_root(
      inputs.owner.turn_id, inputs.owner.proposed_action_id, inputs.owner.idempotency_key,
      inputs.qualification_root);
}

OwnerRefusal refusal_of(const AppleAppsError& error) {
  const bool invalid = std::holds_alternative<AppleAppsError::InvalidRequest>(error.variant) ||
                       std::holds_alternative<AppleAppsError::CapabilityMismatch>(error.variant);
  return invalid ? OwnerRefusal::invalid_arguments : OwnerRefusal::refused;
}

}  // namespace

bool ProductApplePort::accepts_apps_effect_context(
    const tool_proposals::AppleAppsEffectContextInputs& inputs) {
  return effect_context(inputs).has_value();
}

tool_proposals::OwnerResult<ResolvedToolProposal> ProductApplePort::resolve_apple_app_arguments(
    const tool_proposals::AppleAppsEffectContextInputs& inputs, std::string_view capability_id,
    foundation::Json arguments) {
  auto context = effect_context(inputs);
  if (!context) return std::unexpected(OwnerRefusal::refused);
  auto resolved = execution::apple_apps::resolver::resolve_apple_app_arguments(
      std::move(*context), capability_id, std::move(arguments));
  if (!resolved) return std::unexpected(refusal_of(resolved.error()));
  return ResolvedToolProposal{std::move(resolved->arguments), std::move(resolved->effect)};
}

bool ProductApplePort::accepts_calendar_effect_context(
    const tool_proposals::OwnerCallContext& context) {
  return pipeline::accepts_calendar_effect_context(context);
}

foundation::Result<ResolvedToolProposal> ProductApplePort::resolve_apple_calendar_read(
    const tool_proposals::OwnerCallContext& context,
    const execution::apple::AppleCalendarReadRequest& request) {
  const foundation::SystemClock clock;
  return pipeline::resolve_apple_calendar_read(context, request, clock,
                                               platform::TimeZone::host());
}

foundation::Result<ResolvedToolProposal> ProductApplePort::resolve_apple_calendar_create(
    const tool_proposals::OwnerCallContext& context,
    const execution::apple::AppleCalendarCreateRequest& request) {
  return pipeline::resolve_apple_calendar_create(context, request);
}

std::expected<ResolvedToolProposal, tool_proposals::AppleSystemRefusal>
ProductApplePort::resolve_apple_system_capability(std::string_view, foundation::Json,
                                                  const tool_proposals::OwnerCallContext&) {
  return std::unexpected(tool_proposals::AppleSystemRefusal::unsupported_capability);
}

std::expected<ResolvedToolProposal, tool_proposals::MacOsAppRefusal>
ProductApplePort::resolve_macos_app_capability(std::string_view, foundation::Json,
                                               const tool_proposals::OwnerCallContext&) {
  return std::unexpected(tool_proposals::MacOsAppRefusal::other);
}

}  // namespace vask::turns::pipeline
