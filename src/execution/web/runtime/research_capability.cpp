#include "execution/web/runtime/research_capability.hpp"

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "execution/web/runtime/schema_nodes.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::runtime {

namespace {

using foundation::Json;
using schema::ArrayRule;
using schema::StringRule;

constexpr std::string_view kIdentifierPattern = "^[a-z0-9_.:-]+$";

Json identifier(bool nullable = false) {
  return schema::string_node(StringRule{1, 96, kIdentifierPattern, nullable});
}

Json text(std::uint64_t min, std::uint64_t max, bool nullable = false) {
  return schema::string_node(StringRule{min, max, std::nullopt, nullable});
}

Json with_member(Json node, std::string_view key, Json value) {
  node[std::string(key)] = std::move(value);
  return node;
}

Json enum_text(std::initializer_list<std::string_view> values) {
  Json list = Json::array();
  for (const std::string_view value : values) list.push_back(std::string(value));
  return with_member(schema::string_node({}), "enum", std::move(list));
}

Json candidate_schema() {
  return schema::closed_object({
      {"candidateId", identifier()},
      {"name", text(1, 240)},
      {"location", text(1, 240)},
      {"discoveryEvidenceIds", schema::array_node(ArrayRule{1, 8, true}, text(1, 96))},
  });
}

Json comparison_policy_schema() {
  return schema::closed_object({
      {"schemaVersion", schema::const_node(1)},
      {"rankingTemplateId", identifier()},
      {"direction", enum_text({"higher_is_better", "lower_is_better"})},
      {"providerId", text(1, 160)},
      {"scale", schema::string_node(StringRule{1, 64, "^[0-9]+(?:\\.[0-9]+)?$", true})},
      {"unit", text(1, 32, true)},
      {"requiredObservationTemplateIds", schema::array_node(ArrayRule{1, 32, true}, identifier())},
      {"sampleCountTemplateId", identifier(true)},
      {"roundingRule", schema::const_node("exact")},
      {"finalTieBreaker", schema::const_node("candidate_id")},
  });
}

Json proposition_schema() {
  Json obligation = with_member(
      enum_text({"entity", "eligibility", "attribute", "measure", "comparison", "ordering",
                 "forecast", "other"}),
      "description",
      "The single evidence duty represented by this proposition. Each material requested "
      "criterion requires a distinct required proposition.");
  return schema::closed_object({
      {"propositionId", identifier()},
      {"obligationKind", std::move(obligation)},
      {"claim", text(1, 600)},
      {"required", schema::boolean_node()},
      {"freshness", schema::closed_object({
                        {"asOfDate", schema::string_node(
                                         StringRule{10, 10, "^[0-9]{4}-[0-9]{2}-[0-9]{2}$", true})},
                        {"maximumAgeDays", schema::integer_node(1, 3650, true)},
                    })},
      {"geography", schema::string_node(StringRule{std::nullopt, 160, std::nullopt, true})},
      {"timeframe", schema::string_node(StringRule{std::nullopt, 160, std::nullopt, true})},
      {"sourceRequirement", schema::closed_object({
                                {"minimumIndependentDomains", schema::integer_node(1, 20)},
                                {"minimumEvidenceRecords", schema::integer_node(1, 20)},
                            })},
      {"trustedFactRefs", schema::array_node(ArrayRule{std::nullopt, 32, true}, text(1, 96))},
      {"subjectId", identifier(true)},
      {"dimensionId", text(1, 96, true)},
      {"observedValue", schema::null_node()},
  });
}

Json query_schema() {
  return schema::closed_object({
      {"queryId", identifier()},
      {"query", with_member(text(1, 500), "description",
                            "A standalone concise search-engine-style phrase, never "
                            "assistant-directed dialogue or conversation meta-dialogue.")},
      {"propositionIds", schema::array_node(ArrayRule{1, 32, true}, text(1, 96))},
  });
}

Json research_arguments_schema() {
  Json selection_mode = enum_text({"qualified_selection_v1", "verified_comparison_v1"});
  selection_mode["type"] = Json::array({"string", "null"});
  selection_mode["enum"].push_back(nullptr);
  Json comparison = Json::object();
  comparison["anyOf"] = Json::array({comparison_policy_schema(), schema::null_node()});

  Json plan = schema::closed_object({
      {"schemaVersion", schema::const_node(1)},
      {"planId", identifier()},
      {"candidates", schema::array_node(ArrayRule{std::nullopt, 8, false}, candidate_schema())},
      {"requestedCandidateCount", schema::integer_node(1, 8, true)},
      {"selectionMode", std::move(selection_mode)},
      {"comparisonPolicy", std::move(comparison)},
      {"propositions", schema::array_node(ArrayRule{1, 32, false}, proposition_schema())},
      {"queries", schema::array_node(ArrayRule{1, 40, false}, query_schema())},
      {"limits", schema::closed_object({
                     {"maxResultsPerQuery", schema::integer_node(1, 10)},
                     {"maxPageBytes", schema::integer_node(1, 262144)},
                     {"maxDomains", schema::integer_node(1, 20)},
                     {"maxRetries", schema::integer_node(0, 1)},
                     {"totalTimeMs", schema::integer_node(1, 120000)},
                 })},
  });
  return schema::closed_object({{"plan", std::move(plan)}});
}

constexpr auto kResearchOutputKeys = std::to_array<std::string_view>(
    {"planId", "candidates", "requestedCandidateCount", "selectionMode", "comparisonPolicy",
     "propositions", "limits", "completionStatus", "coverageBasis", "semanticCoverageVerified",
     "executedQueries", "queryTerminalLedger", "providerAttemptReceipts",
     "providerCoordinatorReceipt", "providerResultRecords", "sources", "evidence", "coverage",
     "citations"});

arguments::ResolvedArgumentsError invalid_field(std::string_view name) {
  return {arguments::ResolvedArgumentsErrorKind::InvalidField, std::string(name)};
}

}  // namespace

routing::CapabilityDescriptor public_research_descriptor() {
  routing::CapabilityDescriptor d = web_descriptor_frame(
      kPublicResearchCapabilityId,
      "Run a bounded model-authored research plan through silent public retrieval, source "
      "diversity checks, and evidence coverage before synthesis.",
      "turn_research_plan_exactly_once", {"chat.webRetrievalTitle", "chat.webSources"});
  d.input_schema = research_arguments_schema();
  d.output_schema = required_keys_schema(kResearchOutputKeys);
  d.downstream_model_schema = d.input_schema;
  return d;
}

arguments::ArgumentsResult<arguments::ResolvedExecutionArguments> public_research_arguments(
    const planner::ResearchPlan& plan) {
  Json value = Json::object();
  value["plan"] = foundation::write_json_value(plan);
  return arguments::ResolvedExecutionArguments::create(kPublicResearchCapabilityId,
                                                       kResearchOperation, std::move(value));
}

arguments::ArgumentsResult<provider::ProviderResearchPlan> provider_plan_for_research(
    const planner::ResearchPlan& plan) {
  std::vector<provider::ProviderPlanQuery> queries;
  queries.reserve(plan.queries.size());
  for (const planner::ResearchQuery& query : plan.queries) {
    queries.push_back({query.query_id, query.query});
  }
  const std::uint64_t per_query = plan.limits.max_results_per_query;
  const std::uint64_t count = plan.queries.size();
  const std::uint64_t product =
      (count != 0 && per_query > std::numeric_limits<std::uint64_t>::max() / count)
          ? std::numeric_limits<std::uint64_t>::max()
          : per_query * count;
  std::uint64_t minimum =
      std::min<std::uint64_t>(product, plan.requested_candidate_count.value_or(1));
  if (minimum < 1) minimum = 1;
  auto made = provider::ProviderResearchPlan::create(
      std::move(queries), per_query, minimum, plan.limits.max_retries, plan.limits.total_time_ms);
  if (!made) return std::unexpected(invalid_field("provider policy"));
  return std::move(*made);
}

arguments::ArgumentsResult<effects::EffectDescriptorV0> public_research_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string_view origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key) {
  Json plan_value = nullptr;
  if (arguments.value.is_object()) {
    if (const auto found = arguments.value.find("plan"); found != arguments.value.end()) {
      plan_value = *found;
    }
  }
  auto plan = foundation::read_json_value<planner::ResearchPlan>(plan_value);
  if (!plan) return std::unexpected(invalid_field("research plan"));
  auto provider_plan = provider_plan_for_research(*plan);
  if (!provider_plan) return std::unexpected(provider_plan.error());

  const std::string plan_digest = foundation::digest_compact_json(plan_value);
  const std::uint64_t query_count =
      plan_value.contains("queries") && plan_value["queries"].is_array()
          ? plan_value["queries"].size()
          : 0;
  auto argument_digest = arguments.digest();
  if (!argument_digest) return std::unexpected(argument_digest.error());

  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(kResearchOperation);
  effect.capability_id = std::string(kPublicResearchCapabilityId);
  effect.canonical_resources = {
      {"public_research_plan", "typed_content_model_research_plan", plan_digest},
      provider_policy_resource(provider_plan->query_plan_digest)};
  effect.destinations = public_search_destinations();
  effect.data_classes = {std::string(kPublicWebDataClass)};
  effect.object_count = query_count;
  effect.blast_radius = query_count;
  effect.reversibility = effects::Reversibility::no_mutation;
  effect.externality = effects::Externality::public_read;
  effect.privilege_level = effects::PrivilegeLevel::standard;
  effect.executable_code = false;
  effect.origin_turn_id = std::string(origin_turn_id);
  effect.proposed_action_id = std::move(proposed_action_id);
  effect.resolved_argument_digest = std::move(*argument_digest);
  effect.idempotency_key = std::move(idempotency_key);
  return effect;
}

}  // namespace vask::execution::web::runtime
