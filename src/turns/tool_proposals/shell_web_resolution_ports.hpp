// The product's answers to the web families' ports: the resolvers of public retrieval, public
// research and in-app browser navigation in the web capabilities' own area. Stateless apart from
// the clock that gives today to a research plan's rules.
#pragma once

#include <memory>

#include "foundation/clock.hpp"
#include "turns/tool_proposals/shell_web_resolution.hpp"

namespace vask::turns::tool_proposals {

// Resolver failures become foundation errors with code kWebResolutionRefused and the resolver's
// own text (the family shows neither).
inline constexpr std::string_view kWebResolutionRefused = "web_resolution_refused";

class ProductPublicWebPort final : public PublicWebPort {
 public:
  // `clock` gives today for the research plan's rules; null means the wall clock.
  explicit ProductPublicWebPort(std::shared_ptr<const foundation::Clock> clock = nullptr);

  foundation::Result<execution::arguments::ResolvedExecutionArguments> public_retrieval_arguments(
      std::string_view query, std::optional<std::uint64_t> max_results) override;
  foundation::Result<execution::effects::EffectDescriptorV0> public_retrieval_effect(
      const execution::arguments::ResolvedExecutionArguments& arguments,
      const OwnerCallContext& context) override;
  // The plan read and put in normal form; invalid_arguments when either refuses it, refused when
  // the arguments cannot be made.
  OwnerResult<execution::arguments::ResolvedExecutionArguments> public_research_arguments(
      const foundation::Json& plan) override;
  foundation::Result<execution::effects::EffectDescriptorV0> public_research_effect(
      const execution::arguments::ResolvedExecutionArguments& arguments,
      const OwnerCallContext& context) override;

 private:
  std::shared_ptr<const foundation::Clock> clock_;
};

class ProductVisibleBrowserNavigationPort final : public VisibleBrowserNavigationPort {
 public:
  foundation::Result<execution::arguments::ResolvedExecutionArguments> visible_browser_arguments(
      std::string_view url) override;
  foundation::Result<execution::effects::EffectDescriptorV0> visible_browser_effect(
      const execution::arguments::ResolvedExecutionArguments& arguments,
      const OwnerCallContext& context) override;
};

}  // namespace vask::turns::tool_proposals
