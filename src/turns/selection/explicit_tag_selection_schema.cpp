#include "turns/selection/explicit_tag_selection_schema.hpp"

#include <string>
#include <string_view>

#include "foundation/json_semantics.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/selection/internal/work_plan_options.hpp"
#include "turns/selection/selection_output_schema.hpp"
#include "turns/selection/turn_start_arguments_schema.hpp"

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using foundation::Json;

constexpr char kContactLookupCapability[] = "apple.contacts.lookup";
constexpr char kStateReplaceCapability[] = "mods.state.replace";

Json never_matching_schema() { return Json::object({{"not", Json::object()}}); }

Json constant_schema(std::string_view id) { return Json::object({{"const", id}}); }

Json arguments_schema(const routing::CapabilityManifest& manifest, std::string_view id) {
  const routing::CapabilityDescriptor* descriptor = manifest.get(id);
  return descriptor ? model_turn_start_arguments_schema(*descriptor) : never_matching_schema();
}

Json requested_structure_schema(std::string_view id) {
  if (id != kExecutiveDocxCapability) return null_schema();
  return word_option()["properties"]["requestedStructure"];
}

bool is_multi_capability_tag(ExplicitTagId tag) {
  return explicit_tags::tag_capability_ids(tag).size() > 1;
}

Json tag_branch(Json source, Json primary, Json arguments, Json structure, bool keep_source,
                bool keep_primary) {
  Json branch = Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"sourceCapabilityId", "primaryCapabilityId", "initialArguments",
                                 "requestedStructure", "responseShape"})},
       {"properties", Json::object({{"sourceCapabilityId", std::move(source)},
                                    {"primaryCapabilityId", std::move(primary)},
                                    {"initialArguments", std::move(arguments)},
                                    {"requestedStructure", std::move(structure)},
                                    {"responseShape", answers::model_response_shape_schema()}})}});
  Json required = Json::array();
  for (const Json& key : branch["required"]) {
    if ((key == "sourceCapabilityId" && !keep_source) ||
        (key == "primaryCapabilityId" && !keep_primary)) {
      continue;
    }
    required.push_back(key);
  }
  branch["required"] = std::move(required);
  // Each removal moves the last property into the removed one's place.
  if (!keep_source) foundation::json_swap_remove(branch["properties"], "sourceCapabilityId");
  if (!keep_primary) foundation::json_swap_remove(branch["properties"], "primaryCapabilityId");
  return branch;
}

Json mod_schema(const explicit_tags::ResolvedExplicitTags& tags,
                const routing::CapabilityManifest& manifest) {
  if (tags.mod_task_capability_id && tags.mod_task_target) {
    if (*tags.mod_task_capability_id == kStateReplaceCapability) {
      return Json::object(
          {{"type", "object"},
           {"additionalProperties", false},
           {"required", Json::array({"value"})},
           {"properties",
            Json::object({{"value", Json::object({{"type", Json::array({"string", "null"})}})}})}});
    }
    return arguments_schema(manifest, *tags.mod_task_capability_id);
  }
  Json allowed = Json::array();
  for (const std::string& id : tags.allowed_capability_ids) allowed.push_back(id);
  return Json::object(
      {{"oneOf",
        Json::array(
            {Json::object(
                 {{"type", "object"},
                  {"additionalProperties", false},
                  {"required", Json::array({"finalResponse"})},
                  {"properties",
                   Json::object({{"finalResponse",
                                  Json::object({{"type", "string"},
                                                {"minLength", 1},
                                                {"maxLength", kFinalResponseMaxScalars}})}})}}),
             Json::object(
                 {{"type", "object"},
                  {"additionalProperties", false},
                  {"required", Json::array({"nativeCapabilityId", "initialArguments"})},
                  {"properties",
                   Json::object({{"nativeCapabilityId", Json::object({{"enum", allowed}})},
                                 {"initialArguments", Json::object({{"type", "object"}})}})}})})}});
}

}  // namespace

Json explicit_tag_selection_output_schema(const explicit_tags::ResolvedExplicitTags& tags,
                                          const routing::CapabilityManifest& manifest) {
  if (tags.mod_id) return mod_schema(tags, manifest);

  const std::optional<ExplicitTagId> single =
      tags.binding.tags.size() == 1 ? std::optional(tags.binding.tags[0]) : std::nullopt;
  if (single && !is_multi_capability_tag(*single)) {
    return arguments_schema(manifest, explicit_tags::tag_capability_ids(*single)[0]);
  }

  const bool keep_source = tags.source_tag && is_multi_capability_tag(*tags.source_tag);
  const bool keep_primary = tags.primary_tag && is_multi_capability_tag(*tags.primary_tag);
  Json branches = Json::array();
  if (!tags.source_tag) {
    if (tags.primary_tag) {
      for (const std::string_view id : explicit_tags::tag_capability_ids(*tags.primary_tag)) {
        branches.push_back(tag_branch(null_schema(), constant_schema(id),
                                      arguments_schema(manifest, id),
                                      requested_structure_schema(id), keep_source, keep_primary));
      }
    }
  } else if (*tags.source_tag == ExplicitTagId::search ||
             *tags.source_tag == ExplicitTagId::contact) {
    // The first call of the turn gathers the source's evidence; web research is never offered.
    const std::string_view source_id = *tags.source_tag == ExplicitTagId::search
                                           ? std::string_view(kPublicRetrieveCapability)
                                           : std::string_view(kContactLookupCapability);
    if (!tags.primary_tag) {
      branches.push_back(tag_branch(constant_schema(source_id), null_schema(),
                                    arguments_schema(manifest, source_id), null_schema(),
                                    keep_source, keep_primary));
    } else {
      for (const std::string_view id : explicit_tags::tag_capability_ids(*tags.primary_tag)) {
        branches.push_back(tag_branch(constant_schema(source_id), constant_schema(id),
                                      arguments_schema(manifest, source_id),
                                      requested_structure_schema(id), keep_source, keep_primary));
      }
    }
  }
  if (branches.size() == 1) return std::move(branches[0]);
  return Json::object({{"oneOf", std::move(branches)}});
}

}  // namespace vask::turns::selection
