#include "turns/tool_proposals/shell_web_resolution_ports.hpp"

#include <utility>

#include "execution/web/planner/research_plan.hpp"
#include "execution/web/runtime/research_capability.hpp"
#include "execution/web/runtime/retrieval_capability.hpp"
#include "execution/web/runtime/visible_browser_capability.hpp"
#include "foundation/record.hpp"

namespace vask::turns::tool_proposals {

namespace {

namespace web = execution::web::runtime;

template <class T>
foundation::Result<T> as_result(execution::arguments::ArgumentsResult<T> made) {
  if (!made) {
    return foundation::fail(std::string(kWebResolutionRefused), made.error().message());
  }
  return std::move(*made);
}

}  // namespace

ProductPublicWebPort::ProductPublicWebPort(std::shared_ptr<const foundation::Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<const foundation::SystemClock>()) {}

foundation::Result<execution::arguments::ResolvedExecutionArguments>
ProductPublicWebPort::public_retrieval_arguments(std::string_view query,
                                                 std::optional<std::uint64_t> max_results) {
  return as_result(web::public_retrieval_arguments(query, max_results));
}

foundation::Result<execution::effects::EffectDescriptorV0>
ProductPublicWebPort::public_retrieval_effect(
    const execution::arguments::ResolvedExecutionArguments& arguments,
    const OwnerCallContext& context) {
  return as_result(web::public_retrieval_effect(
      arguments, context.turn_id, context.proposed_action_id, context.idempotency_key));
}

OwnerResult<execution::arguments::ResolvedExecutionArguments>
ProductPublicWebPort::public_research_arguments(const foundation::Json& plan) {
  auto read = foundation::read_json_value<execution::web::planner::ResearchPlan>(plan);
  if (!read) return std::unexpected(OwnerRefusal::invalid_arguments);
  auto normalized = execution::web::planner::ResearchPlan::normalized(std::move(*read), *clock_);
  if (!normalized) return std::unexpected(OwnerRefusal::invalid_arguments);
  auto arguments = web::public_research_arguments(*normalized);
  if (!arguments) return std::unexpected(OwnerRefusal::refused);
  return std::move(*arguments);
}

foundation::Result<execution::effects::EffectDescriptorV0>
ProductPublicWebPort::public_research_effect(
    const execution::arguments::ResolvedExecutionArguments& arguments,
    const OwnerCallContext& context) {
  return as_result(web::public_research_effect(
      arguments, context.turn_id, context.proposed_action_id, context.idempotency_key));
}

foundation::Result<execution::arguments::ResolvedExecutionArguments>
ProductVisibleBrowserNavigationPort::visible_browser_arguments(std::string_view url) {
  return as_result(web::visible_browser_arguments(url));
}

foundation::Result<execution::effects::EffectDescriptorV0>
ProductVisibleBrowserNavigationPort::visible_browser_effect(
    const execution::arguments::ResolvedExecutionArguments& arguments,
    const OwnerCallContext& context) {
  return as_result(web::visible_browser_effect(
      arguments, context.turn_id, context.proposed_action_id, context.idempotency_key));
}

}  // namespace vask::turns::tool_proposals
