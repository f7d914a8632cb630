// The resolver side of public research (`web.public.research`): its descriptor and plan schema,
// the resolved arguments of a research plan, the effect a run declares, and the provider research
// plan a research plan stands for. Effect, executor and verifier all derive the provider plan
// here, so all three agree on one digest.
#pragma once

#include <string>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/web/provider/provider_plans.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::web::runtime {

inline constexpr std::string_view kResearchOperation = "research_public_web";

// Built afresh on every call; cannot fail.
routing::CapabilityDescriptor public_research_descriptor();

// {"plan": <the plan's JSON form>} under web.public.research / research_public_web.
// Errors: ResolvedExecutionArguments::create's.
arguments::ArgumentsResult<arguments::ResolvedExecutionArguments> public_research_arguments(
    const planner::ResearchPlan& plan);

// Reads the plan back (not validated) and declares its run: the plan and provider policy
// resources, the four search origins, one object per query. Errors: InvalidField "research plan"
// for an unreadable plan, "provider policy" when no provider plan derives, the arguments' digest
// error.
arguments::ArgumentsResult<effects::EffectDescriptorV0> public_research_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string_view origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key);

// The coordinator's plan for `plan`: its queries in order, the limits, and a minimum canonical
// result count of min(results x queries, requested candidates or 1), at least 1.
// Errors: InvalidField "provider policy" for any refusal.
arguments::ArgumentsResult<provider::ProviderResearchPlan> provider_plan_for_research(
    const planner::ResearchPlan& plan);

}  // namespace vask::execution::web::runtime
