#include "turns/selection/turn_start_arguments_schema.hpp"

#include "turns/selection/selection_output_schema.hpp"
#include "turns/tool_proposals/model_facing_arguments_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

// A plain file name (no "/" or "\") ending in ".docx".
constexpr char kDocxFilenamePattern[] = "^[^/\\\\]+\\.docx$";

Json executive_docx_arguments_schema() {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"title", "contentMarkdown", "outputFilename", "openAfterCreate",
                                 "pageCount"})},
       {"properties",
        Json::object(
            {{"title", Json::object({{"type", "string"},
                                     {"minLength", 1},
                                     {"maxLength", 512},
                                     {"description",
                                      "The model-authored document title. Copy an explicitly "
                                      "requested title exactly."}})},
             {"contentMarkdown",
              Json::object({{"type", "string"},
                            {"minLength", 1},
                            {"maxLength", 1536000},
                            {"description",
                             "Complete substantive Markdown for the requested Word document. "
                             "Include every explicitly requested section title as a Markdown "
                             "heading and every requested verbatim sentence exactly."}})},
             {"outputFilename", Json::object({{"type", Json::array({"string", "null"})},
                                              {"pattern", kDocxFilenamePattern},
                                              {"maxLength", 255}})},
             {"openAfterCreate", Json::object({{"type", "boolean"}})},
             {"pageCount", Json::object({{"type", Json::array({"integer", "null"})},
                                         {"minimum", 1},
                                         {"maximum", 12}})}})}});
}

}  // namespace

Json model_turn_start_arguments_schema(const routing::CapabilityDescriptor& descriptor) {
  if (descriptor.capability_id == kExecutiveDocxCapability) {
    return executive_docx_arguments_schema();
  }
  auto schema = tool_proposals::model_facing_arguments_schema(descriptor.capability_id,
                                                              descriptor.downstream_model_schema);
  if (!schema) return Json::object({{"not", Json::object()}});
  return std::move(*schema);
}

Json model_work_plan_capability_catalog_entry(const routing::CapabilityDescriptor& descriptor) {
  return Json::object({{"capabilityId", descriptor.capability_id},
                       {"description", descriptor.router_description},
                       {"argumentsSchema", model_turn_start_arguments_schema(descriptor)}});
}

}  // namespace vask::turns::selection
