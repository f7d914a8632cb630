#include "turns/answers/response_shape.hpp"

#include <cstdint>
#include <string_view>

namespace vask::turns::answers {
namespace {

using foundation::Json;

Json shape_alternative(std::string_view kind, std::int64_t maximum, std::string_view description) {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"kind", "value"})},
       {"properties", Json::object({{"kind", Json::object({{"const", kind}})},
                                    {"value", Json::object({{"type", "integer"},
                                                            {"minimum", 1},
                                                            {"maximum", maximum},
                                                            {"description", description}})}})}});
}

}  // namespace

Json model_response_shape_schema() {
  return Json::object(
      {{"description",
        "Copy the one explicit response-length instruction from the current request. Use null "
        "only when the request has no sentence count, bullet count, or word ceiling."},
       {"oneOf",
        Json::array(
            {Json::object({{"type", "null"}}),
             shape_alternative("sentence_count", 64, "Exact number of requested sentences."),
             shape_alternative("bullet_count", 64, "Exact number of requested Markdown bullets."),
             shape_alternative("word_ceiling", 4096, "Maximum requested word count.")})}});
}

}  // namespace vask::turns::answers

namespace vask::turns::answers {

ParsedResponseShape parse_response_shape(const foundation::Json* member) {
  if (member == nullptr || member->is_null()) return {};
  auto shape = foundation::read_json_value<ResponseShapeV1>(*member);
  if (!shape) return {true, std::nullopt};
  const std::uint16_t maximum = shape->kind == ResponseShapeKindV1::word_ceiling ? 4096 : 64;
  if (shape->value < 1 || shape->value > maximum) return {true, std::nullopt};
  return {false, *shape};
}

}  // namespace vask::turns::answers
