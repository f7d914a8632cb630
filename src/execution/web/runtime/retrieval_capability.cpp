#include "execution/web/runtime/retrieval_capability.hpp"

#include <array>
#include <utility>

#include "execution/web/runtime/schema_nodes.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::web::runtime {

namespace {

using foundation::Json;

constexpr auto kRetrievalOutputKeys = std::to_array<std::string_view>(
    {"query", "engine", "results", "sources", "sourceCount", "providerAttemptReceipts",
     "providerCoordinatorReceipt", "providerResultRecords"});

Json retrieval_arguments_schema(bool for_model) {
  Json max_results = schema::integer_node(1, 8);
  if (for_model) {
    max_results["default"] = 5;
    max_results["description"] = "Use 5 unless the user explicitly requests fewer results.";
  }
  return schema::closed_object({
      {"schemaVersion", schema::const_node(2)},
      {"query", schema::string_node({1, 500, std::nullopt, false})},
      {"maxResults", std::move(max_results)},
  });
}

arguments::ResolvedArgumentsError invalid_field(std::string_view name) {
  return {arguments::ResolvedArgumentsErrorKind::InvalidField, std::string(name)};
}

}  // namespace

std::optional<std::uint64_t> non_negative_integer_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(std::string(key));
  if (found == value.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return std::nullopt;
}

routing::CapabilityDescriptor public_retrieval_descriptor() {
  routing::CapabilityDescriptor d = web_descriptor_frame(
      kPublicRetrievalCapabilityId,
      "Run one silent bounded public search and return canonical result evidence.",
      "turn_tool_proposal_exactly_once", {"chat.webRetrievalTitle", "chat.webSources"});
  d.input_schema = retrieval_arguments_schema(false);
  d.output_schema = required_keys_schema(kRetrievalOutputKeys);
  d.downstream_model_schema = retrieval_arguments_schema(true);
  return d;
}

arguments::ArgumentsResult<arguments::ResolvedExecutionArguments> public_retrieval_arguments(
    std::string_view query, std::optional<std::uint64_t> max_results) {
  const std::uint64_t count = max_results.value_or(kDefaultRetrievalResults);
  if (count < 1 || count > 8) {
    return std::unexpected(invalid_field("public retrieval maximum results"));
  }
  Json value = Json::object();
  value["schemaVersion"] = 2;
  value["query"] = std::string(query);
  value["maxResults"] = count;
  return arguments::ResolvedExecutionArguments::create(kPublicRetrievalCapabilityId,
                                                       kRetrievalOperation, std::move(value));
}

arguments::ArgumentsResult<provider::ProviderSingleQueryPlan> provider_plan_for_retrieval(
    const arguments::ResolvedExecutionArguments& arguments) {
  const Json& value = arguments.value;
  const auto query = value.is_object() ? value.find("query") : value.end();
  if (!value.is_object() || query == value.end() || !query->is_string()) {
    return std::unexpected(invalid_field("public retrieval query"));
  }
  const std::uint64_t max_results =
      non_negative_integer_member(value, "maxResults").value_or(kDefaultRetrievalResults);
  auto plan =
      provider::ProviderSingleQueryPlan::create("query_1", query->get_ref<const std::string&>(),
                                                "und", max_results, 1, 0, 20'000, 8'000, 12'000);
  if (!plan) return std::unexpected(invalid_field("provider policy"));
  return std::move(*plan);
}

arguments::ArgumentsResult<effects::EffectDescriptorV0> public_retrieval_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string_view origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key) {
  auto plan = provider_plan_for_retrieval(arguments);
  if (!plan) return std::unexpected(plan.error());
  auto argument_digest = arguments.digest();
  if (!argument_digest) return std::unexpected(argument_digest.error());

  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(kRetrievalOperation);
  effect.capability_id = std::string(kPublicRetrievalCapabilityId);
  effect.canonical_resources = {
      {"public_search_query", "typed_content_model_query", foundation::sha256_hex(plan->query)},
      provider_policy_resource(plan->query_plan_digest)};
  effect.destinations = public_search_destinations();
  effect.data_classes = {std::string(kPublicWebDataClass)};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.externality = effects::Externality::public_read;
  effect.origin_turn_id = std::string(origin_turn_id);
  effect.proposed_action_id = std::move(proposed_action_id);
  effect.resolved_argument_digest = std::move(*argument_digest);
  effect.idempotency_key = std::move(idempotency_key);
  return effect;
}

}  // namespace vask::execution::web::runtime
