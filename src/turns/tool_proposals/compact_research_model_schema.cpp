#include "turns/tool_proposals/compact_research_model_schema.hpp"

#include <string>
#include <utility>

#include "turns/tool_proposals/internal/json_building.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kTemplateIdPattern = "^[a-z0-9_.:-]+$";

// A closed object that requires every one of its properties, in property order.
Json closed_object(Json properties) {
  Json required = Json::array();
  for (const auto& property : properties.items()) required.push_back(property.key());
  return json_object({{"type", "object"},
                      {"additionalProperties", false},
                      {"required", std::move(required)},
                      {"properties", std::move(properties)}});
}

Json text(Json type, std::int64_t min_length, std::int64_t max_length) {
  return json_object(
      {{"type", std::move(type)}, {"minLength", min_length}, {"maxLength", max_length}});
}

Json patterned_text(Json type, std::int64_t max_length) {
  Json schema = text(std::move(type), 1, max_length);
  schema["pattern"] = kTemplateIdPattern;
  return schema;
}

Json nullable(std::string_view type) { return json_texts({type, "null"}); }

Json integer(Json type, std::int64_t minimum, std::int64_t maximum) {
  return json_object({{"type", std::move(type)}, {"minimum", minimum}, {"maximum", maximum}});
}

Json text_list(std::int64_t min_items, std::int64_t max_items, Json items) {
  Json list = json_object({{"type", "array"}});
  if (min_items > 0) list["minItems"] = min_items;
  list["maxItems"] = max_items;
  list["uniqueItems"] = true;
  list["items"] = std::move(items);
  return list;
}

Json comparison_policy_schema() {
  Json scale = text(nullable("string"), 1, 64);
  scale["pattern"] = "^[0-9]+(?:\\.[0-9]+)?$";
  return closed_object(json_object(
      {{"rankingTemplateId", patterned_text("string", 96)},
       {"direction", json_object({{"enum", json_texts({"higher_is_better", "lower_is_better"})}})},
       {"providerId", text("string", 1, 160)},
       {"scale", std::move(scale)},
       {"unit", text(nullable("string"), 1, 32)},
       {"requiredObservationTemplateIds", text_list(1, 32, patterned_text("string", 96))},
       {"sampleCountTemplateId", patterned_text(nullable("string"), 96)}}));
}

Json proposition_schema() {
  const Json null_only = json_object({{"type", "null"}});
  return closed_object(json_object(
      {{"key", patterned_text("string", 96)},
       {"obligationKind",
        json_object({{"enum", json_texts({"entity", "eligibility", "attribute", "measure",
                                          "comparison", "ordering", "forecast", "other"})}})},
       {"claim", text("string", 1, 600)},
       {"required", json_object({{"type", "boolean"}})},
       {"maximumAgeDays", integer(nullable("integer"), 1, 3650)},
       {"geography", json_object({{"type", nullable("string")}, {"maxLength", 160}})},
       {"timeframe", json_object({{"type", nullable("string")}, {"maxLength", 160}})},
       {"minIndependentDomains", integer("integer", 1, 20)},
       {"minEvidenceRecords", integer("integer", 1, 20)},
       {"trustedFactRefs", text_list(0, 32, text("string", 1, 96))},
       {"subjectId", null_only},
       {"dimensionId", null_only}}));
}

Json query_schema() {
  return closed_object(json_object({{"text", text("string", 1, 500)},
                                    {"propositionKeys", text_list(1, 32, text("string", 1, 96))}}));
}

Json array_of(std::int64_t max_items, Json items) {
  return json_object(
      {{"type", "array"}, {"minItems", 1}, {"maxItems", max_items}, {"items", std::move(items)}});
}

}  // namespace

Json compact_research_model_schema() {
  Json plan = closed_object(json_object(
      {{"objective", text("string", 1, 600)},
       {"mode", json_object({{"enum", json_texts({"evidence_synthesis", "qualified_selection",
                                                  "verified_comparison"})}})},
       {"requestedCandidateCount", integer(nullable("integer"), 1, 8)},
       {"comparisonPolicy",
        json_object({{"oneOf", Json::array({comparison_policy_schema(),
                                            json_object({{"type", "null"}})})}})},
       {"propositions", array_of(32, proposition_schema())},
       {"queries", array_of(40, query_schema())}}));
  return closed_object(json_object({{"plan", std::move(plan)}}));
}

}  // namespace vask::turns::tool_proposals
