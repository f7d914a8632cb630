// The resolver side of public retrieval (`web.public.retrieve`): one query, one provider policy
// run. Effect, executor and verifier derive the single-query provider plan the same way here, so
// all three agree on one plan digest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/web/provider/provider_plans.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::web::runtime {

inline constexpr std::string_view kRetrievalOperation = "retrieve_public_web";
inline constexpr std::uint64_t kDefaultRetrievalResults = 5;

// Built afresh on every call; cannot fail.
routing::CapabilityDescriptor public_retrieval_descriptor();

// {"schemaVersion": 2, "query", "maxResults"} with 5 results when none is given; the query is
// copied unchanged. Errors: InvalidField "public retrieval maximum results" for a count outside
// 1 to 8 (checked first); ResolvedExecutionArguments::create's.
arguments::ArgumentsResult<arguments::ResolvedExecutionArguments> public_retrieval_arguments(
    std::string_view query, std::optional<std::uint64_t> max_results);

// The query resource, the provider policy resource and the four search origins.
// Errors: provider_plan_for_retrieval's, the arguments' digest error.
arguments::ArgumentsResult<effects::EffectDescriptorV0> public_retrieval_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string_view origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key);

// query_1, the arguments' query, locale "und", `maxResults` (5 unless a non-negative integer),
// minimum 1, no retry, 20,000 ms split 8,000 / 12,000. Errors: InvalidField "public retrieval
// query" when `query` is not a string; "provider policy" when the plan is refused.
arguments::ArgumentsResult<provider::ProviderSingleQueryPlan> provider_plan_for_retrieval(
    const arguments::ResolvedExecutionArguments& arguments);

// The `maxResults` member of `value` when it is a non-negative integer.
std::optional<std::uint64_t> non_negative_integer_member(const foundation::Json& value,
                                                         std::string_view key);

}  // namespace vask::execution::web::runtime
